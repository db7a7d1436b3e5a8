// The fixed choice lists of a patient's diagnosis and treatment fields: what the patient dialog offers and
// stores, and what the advanced search filters by; and the filling of a form's combo boxes from them.
#pragma once

#include <vector>

class QComboBox;
class QObject;
class QString;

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

// The combo box of form that shows the list for a record column: its child named "m_combo" + column, or
// nullptr when form has none.
QComboBox *choiceBox(const QObject *form, const QString &column);

// Fills each list's combo box of form (see choiceBox) with an empty entry and then the list's entries:
// shown text translated in context, item data the stored text whatever translation is loaded. Selects the
// empty entry.
void fillChoiceBoxes(const QObject *form, const char *context);

} // namespace PatientChoices
