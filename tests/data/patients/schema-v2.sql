-- A patient database as schema version 2 wrote it: TreatmentComments present, no PatientProcState.
CREATE TABLE AppConfigure (PID integer PRIMARY KEY AUTOINCREMENT, DBVersion integer NOT NULL, BackupPeriod integer);
CREATE TABLE PatientName (PID integer PRIMARY KEY AUTOINCREMENT, PatientID integer NOT NULL,
  PatientName text NOT NULL, PatientBirthday text NOT NULL, PatientAge text NOT NULL, PatientGender text NOT NULL,
  PatientDir text NOT NULL, PatientDate text NOT NULL, PatientDoctor text NOT NULL, PatientClinic text,
  LastTime text, PatientDateEnd text, DiagnosisChief text, DiagnosisAngel text, DiagnosisAnteroposterior text,
  DiagnosisVertical text, DiagnosisClinical text, DiagnosisDifficulty text, DiagnosisFunctional text,
  DiagnosisTMJ text, DiagnosisPeriodontal text, DiagnosisNotes text, TreatmentType text, TreatmentBrands text,
  TreatmentSelfLigate text, TreatmentExtraction text, TreatmentPattern text, TreatmentSurgery text);
CREATE TABLE TreatmentRecord (PID integer PRIMARY KEY AUTOINCREMENT, PatientID integer NOT NULL,
  TreatmentIndex integer NOT NULL, TreatmentTime text NOT NULL, TreatmentContent text NOT NULL,
  PhotoRecord integer, XRecord integer, TreatmentComments TEXT);
CREATE TABLE QRCodeRecord (PID integer PRIMARY KEY AUTOINCREMENT, PatientName text NOT NULL, PatientTrueID text,
  PatientBirthday text, PatientGender text NOT NULL, PatientDoctor text, QRCodeDateTime text NOT NULL,
  Photographyer text, QrComments text);
INSERT INTO AppConfigure (DBVersion, BackupPeriod) VALUES (2, 1);
INSERT INTO PatientName (PatientID, PatientName, PatientBirthday, PatientAge, PatientGender, PatientDir, PatientDate,
  PatientDoctor, PatientClinic, LastTime, PatientDateEnd)
  VALUES (0, 'Li', '1990-01-02', '30', '0', ' ', '2020-01-01', 'DrA', NULL, '2020-01-01 10:00:00', '0-00-00');
INSERT INTO TreatmentRecord (PatientID, TreatmentIndex, TreatmentTime, TreatmentContent, PhotoRecord, XRecord,
  TreatmentComments) VALUES (0, 1, '2020-01-01', '初诊', 1, 0, '备注');
