-- A patient database as schema version 1 wrote it: no TreatmentComments, no PatientProcState.
-- Li has no clinic (NULL), as older rows may.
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
  PhotoRecord integer, XRecord integer);
CREATE TABLE QRCodeRecord (PID integer PRIMARY KEY AUTOINCREMENT, PatientName text NOT NULL, PatientTrueID text,
  PatientBirthday text, PatientGender text NOT NULL, PatientDoctor text, QRCodeDateTime text NOT NULL,
  Photographyer text, QrComments text);
INSERT INTO AppConfigure (DBVersion, BackupPeriod) VALUES (1, 1);
INSERT INTO PatientName (PatientID, PatientName, PatientBirthday, PatientAge, PatientGender, PatientDir, PatientDate,
  PatientDoctor, PatientClinic, LastTime, PatientDateEnd, DiagnosisChief)
  VALUES (0, 'Li', '1990-01-02', '30', '0', ' ', '2020-01-01', 'DrA', NULL, '2020-01-01 10:00:00', '0-00-00', '牙列拥挤');
INSERT INTO PatientName (PatientID, PatientName, PatientBirthday, PatientAge, PatientGender, PatientDir, PatientDate,
  PatientDoctor, PatientClinic, LastTime, PatientDateEnd, DiagnosisChief)
  VALUES (1, '张三', '1985-05-05', '35', '1', ' ', '2020-02-02', 'DrB', '一诊所', '2020-02-02 11:00:00', '0-00-00', '');
INSERT INTO TreatmentRecord (PatientID, TreatmentIndex, TreatmentTime, TreatmentContent, PhotoRecord, XRecord)
  VALUES (0, 1, '2020-01-01', '初诊', 1, 0);
INSERT INTO TreatmentRecord (PatientID, TreatmentIndex, TreatmentTime, TreatmentContent, PhotoRecord, XRecord)
  VALUES (1, 1, '2020-02-02', '初诊', 0, 1);
