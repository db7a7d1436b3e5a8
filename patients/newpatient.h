// Creating a new patient: its folder, its record file and its database row, as one step that leaves no
// half-made patient behind.
#pragma once

class CPatientRecord;
class LanePatientDB;

// Makes the patient folder (with its parents) in the current patients folder, writes the record file
// PatientName + ".vxpf" there and stores the row with its visits (rec receives its PatientID). False after a
// message when any step fails (a database failure shows the database's own message); the folder is removed
// again when this call made it, else a record file it made. The caller has checked the name. With rows, the
// row goes in through it, on its job's disk lane (the caller turns meanwhile); else through a connection here.
bool createNewPatient(CPatientRecord &rec, LanePatientDB *rows = nullptr);
