#!/usr/bin/env python3
"""Writes the hostile patient packages used by tst_patientpackage (run in this folder)."""
import json
import stat
import zipfile


def config(name):
    return json.dumps({"version": 1, "type": 1, "PatientName": name, "PatientGender": "0",
                       "PatientDoctor": "DrA", "LastTime": "2020-01-01 08:00:00"}, indent=4).encode()


def package(file_name, entries):
    with zipfile.ZipFile(file_name, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            if isinstance(data, tuple):            # ("link", target): a symbolic link entry
                info = zipfile.ZipInfo(name)
                info.create_system = 3
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                z.writestr(info, data[1])
            else:
                z.writestr(zipfile.ZipInfo(name), data)


good = [("good/config.conf", config("good")), ("good/good.vxpf", b"x" * 32)]

package("entry-with-dotdot.zip", good + [
    ("p1/config.conf", config("p1")),
    ("p1/../../outside/dotdot.txt", b"escaped"),
    ("../outside/dotdot2.txt", b"escaped"),
])
package("entry-absolute-path.zip", good + [
    ("/tmp/vexilo-absolute-escape.txt", b"escaped"),
])
package("entry-drive-letter.zip", good + [
    ("p1/config.conf", config("p1")),
    ("C:/outside/drive.txt", b"escaped"),
    ("p1/C:drive.txt", b"escaped"),
])
package("entry-backslash.zip", good + [
    ("p1/config.conf", config("p1")),
    ("p1\\..\\..\\outside\\backslash.txt", b"escaped"),
])
package("entry-symlink.zip", good + [
    ("p1/config.conf", config("p1")),
    ("p1/link", ("link", "../../outside")),
    ("p1/link/through.txt", b"escaped"),
])
package("bad-patient-name.zip", good + [
    ("p2/config.conf", config("../evil")),
    ("p3/config.conf", config("")),
    ("p4/config.conf", config("temp")),
])
