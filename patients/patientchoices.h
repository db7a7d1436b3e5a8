// The fixed choice lists of a patient's diagnosis and treatment fields: what the patient dialog offers and
// stores, and what the advanced search filters by.
#pragma once

#include <vector>

namespace PatientChoices {

struct Choice
{
    const char *source;   // translation source (English), or the shown text when it has no translation
    const char *stored;   // the Chinese text shown and stored
};

struct ChoiceList
{
    const char *column;   // the PatientName column the list fills
    std::vector<Choice> entries;
};

// The fifteen lists in form order.
const std::vector<ChoiceList> &lists();

} // namespace PatientChoices
