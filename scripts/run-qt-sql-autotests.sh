#!/usr/bin/env bash
# Runs Qt 5.15's own SQL autotests (tests/auto/sql of qtbase 5.15.8, Debian's qtbase-opensource-src) against
# the "SQLITECIPHER" driver beside Qt's QSQLITE, in one process per test, and prints one table: each test function,
# passed or not, per driver. Qt's test code is fetched into the work folder, never into the project.
#   scripts/run-qt-sql-autotests.sh [work folder]     (default: build-qt-sql-autotests; needs root for apt-get)
# The only changes to Qt's tests: the driver is registered by a small file linked with vexilo_core, a
# testdbs.json (QT_TEST_DATABASES_FILE) offers it an encrypted database, tst_databases.h lets the tests meant
# for "QSQLITE" run on "SQLITECIPHER" too, and three tests give the enciphered file its passphrase (see below).
# QSQLITE runs on the same engine: the process links SQLCipher's SQLite, which the plugin's sqlite3 calls
# resolve to.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(realpath -m "${1:-$here/build-qt-sql-autotests}")"
tests=(
  kernel/qsqlquery kernel/qsqldatabase kernel/qsqldriver kernel/qsqlresult kernel/qsqlrecord kernel/qsqlfield
  kernel/qsqlthread models/qsqltablemodel models/qsqlquerymodel models/qsqlrelationaltablemodel
)
mkdir -p "$work"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Sources: a deb-src entry for the archive the machine is configured with, then apt-get source.
src="$(ls -d "$work"/src/qtbase-opensource-src-5.15.8* 2>/dev/null | head -n1 || true)"
if [ -z "$src" ]; then
  if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        | $SUDO tee /etc/apt/sources.list.d/qtbase-src.sources >/dev/null
    else
      grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' \
        | $SUDO tee /etc/apt/sources.list.d/qtbase-src.list >/dev/null
    fi
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq dpkg-dev qtbase5-private-dev libqt5sql5-sqlite >/dev/null
  mkdir -p "$work/src"
  (cd "$work/src" && apt-get source -qq "qtbase-opensource-src=5.15.8*" >/dev/null 2>&1 \
     || apt-get source -qq qtbase-opensource-src >/dev/null)
  src="$(ls -d "$work"/src/qtbase-opensource-src-5.15.8* | head -n1)"
fi

# A copy of the tests, with the one change to tst_databases.h.
rm -rf "$work/sql"
cp -r "$src/tests/auto/sql" "$work/sql"
sed -i \
  -e 's/db\.driverName()\.startsWith( driverPrefix )/(db.driverName().startsWith( driverPrefix ) || (driverPrefix == QLatin1String("QSQLITE") \&\& db.driverName() == QLatin1String("SQLITECIPHER")))/' \
  -e 's/if (!db\.driverName()\.startsWith(driver)) {/if (!db.driverName().startsWith(driver) \&\& !(QLatin1String(driver) == QLatin1String("QSQLITE") \&\& db.driverName() == QLatin1String("SQLITECIPHER"))) {/' \
  "$work/sql/kernel/qsqldatabase/tst_databases.h"
grep -q 'SQLITECIPHER' "$work/sql/kernel/qsqldatabase/tst_databases.h"

# Three tests open a second connection to the test's file as "QSQLITE", or ATTACH an enciphered file without
# KEY. An enciphered file needs its passphrase: the second connection is a clone of the test's own (QSQLITE
# clones to QSQLITE, as before), and ATTACH gets "KEY '<passphrase>'" on SQLITECIPHER. One test skips every
# driver not named "QSQLITE": SQLITECIPHER runs it too.
python3 - "$work/sql" <<'PYEOF'
import sys
root = sys.argv[1]
key = '(db.driverName() == QLatin1String("SQLITECIPHER") ? QString(" KEY \'%1\'").arg(db.password()) : QString())'
patches = {
    'kernel/qsqldatabase/tst_qsqldatabase.cpp': [
        ('if (db.driverName().compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive))\n        QSKIP("QSQLITE specific test");',
         'if (db.driverName().compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive)\n'
         '        && db.driverName() != QLatin1String("SQLITECIPHER"))\n        QSKIP("QSQLITE specific test");'),
    ],
    'kernel/qsqlquery/tst_qsqlquery.cpp': [
        ('QSqlDatabase::addDatabase( "QSQLITE", "sqlite_finish_sqlite" )',
         'QSqlDatabase::cloneDatabase( db, "sqlite_finish_sqlite" )'),
    ],
    'models/qsqltablemodel/tst_qsqltablemodel.cpp': [
        ('QSqlDatabase::addDatabase("QSQLITE", "attachedDb")', 'QSqlDatabase::cloneDatabase(db, "attachedDb")'),
        ('exec("ATTACH DATABASE \\""+attachedDb.databaseName()+"\\" as adb")',
         'exec("ATTACH DATABASE \\""+attachedDb.databaseName()+"\\" as adb" + ' + key + ')'),
        ('exec(QString("attach \'%1\' AS \'attached\'").arg(db.databaseName()))',
         'exec(QString("attach \'%1\' AS \'attached\'").arg(db.databaseName()) + ' + key + ')'),
    ],
}
for path, edits in patches.items():
    full = root + '/' + path
    text = open(full, encoding='utf-8').read()
    for old, new in edits:
        if text.count(old) != 1:
            sys.exit('%s: expected once: %s' % (path, old))
        text = text.replace(old, new)
    open(full, 'w', encoding='utf-8').write(text)
PYEOF

cat > "$work/register_sqlcipher.cpp" <<'EOF'
// Offers "SQLITECIPHER" to Qt's tests: linking this pulls the driver out of vexilo_core and registers it.
#include "patients/sqlcipherdriver.h"
namespace {
const struct Register { Register() { registerSqlCipherDriver(); } } g_register;
}
EOF

{
  echo 'cmake_minimum_required(VERSION 3.16)'
  echo 'project(qt_sql_autotests LANGUAGES C CXX)'
  echo 'set(CMAKE_CXX_STANDARD 17)'
  echo 'set(CMAKE_AUTOMOC ON)'
  echo 'set(VEXILO_TESTS OFF CACHE BOOL "" FORCE)'
  echo "add_subdirectory(\"$here\" vexilo EXCLUDE_FROM_ALL)"
  echo 'find_package(Qt5 5.15 REQUIRED COMPONENTS Core Sql Test Widgets)'
  for t in "${tests[@]}"; do
    name="tst_$(basename "$t")"
    extra=""
    [ -f "$work/sql/$t/testsqldriver.h" ] && extra="sql/$t/testsqldriver.h"
    echo "add_executable($name sql/$t/$name.cpp $extra register_sqlcipher.cpp)"
    echo "target_include_directories($name PRIVATE sql/$t \${Qt5Core_PRIVATE_INCLUDE_DIRS} \${Qt5Sql_PRIVATE_INCLUDE_DIRS})"
    echo "target_compile_definitions($name PRIVATE QT_DISABLE_DEPRECATED_BEFORE=0 SRCDIR=\"$work/sql/$t/\")"
    echo "target_link_libraries($name PRIVATE vexilo_core Qt5::Test Qt5::Sql Qt5::Widgets)"
  done
} > "$work/CMakeLists.txt"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-/work}" CCACHE_DIR="${CCACHE_DIR:-/var/cache/ccache-vexilo}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$work" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
targets=()
for t in "${tests[@]}"; do targets+=("tst_$(basename "$t")"); done
cmake --build "$work/build" -j"${JOBS:-8}" --target "${targets[@]}" >"$work/build.log" 2>&1 \
  || { tail -n 40 "$work/build.log"; exit 1; }

# Each test in a fresh folder; the encrypted database is offered through testdbs.json.
results="$work/results"
rm -rf "$results"
mkdir -p "$results"
for t in "${tests[@]}"; do
  name="tst_$(basename "$t")"
  run="$results/$name"
  mkdir -p "$run"
  cat > "$run/testdbs.json" <<EOF
{ "entries": [ { "driver": "SQLITECIPHER", "name": "$run/foo.db", "password": "autotest-passphrase",
                 "parameters": "QSQLITE_USE_CIPHER=sqlcipher" } ] }
EOF
  (cd "$run" && QT_QPA_PLATFORM=offscreen QT_TEST_DATABASES_FILE="$run/testdbs.json" \
     timeout 600 "$work/build/$name" -o "$run/out.txt,txt" >/dev/null 2>&1 || true)
done

# One line per test function: a function passes for a driver when none of its rows for that driver failed and
# at least one passed. Rows without a driver in their tag (driver-independent) count for both.
python3 - "$results" <<'EOF'
import os, re, sys
root = sys.argv[1]
line_re = re.compile(r'^(PASS   |FAIL!  |XPASS  |SKIP   |XFAIL  |BPASS  |BFAIL  ): (tst_\w+)::(\w+)\((.*?)\)')
table = {}
order = []
for name in sorted(os.listdir(root)):
    path = os.path.join(root, name, 'out.txt')
    if not os.path.exists(path):
        continue
    for line in open(path, encoding='utf-8', errors='replace'):
        m = line_re.match(line)
        if not m:
            continue
        kind, cls, func, tag = m.group(1).strip(), m.group(2), m.group(3), m.group(4)
        if func in ('initTestCase', 'cleanupTestCase'):
            pass
        if '_SQLITECIPHER@' in tag:
            drivers = ['SQLITECIPHER']
        elif '_QSQLITE@' in tag:
            drivers = ['QSQLITE']
        elif '@' in tag:
            continue
        else:
            drivers = ['QSQLITE', 'SQLITECIPHER']
        key = (cls, func)
        if key not in table:
            table[key] = {}
            order.append(key)
        for d in drivers:
            table[key].setdefault(d, []).append(kind)

def verdict(kinds):
    if not kinds:
        return '-'
    if any(k in ('FAIL!', 'XPASS', 'BFAIL') for k in kinds):
        return 'FAIL'
    if any(k in ('PASS', 'XFAIL', 'BPASS') for k in kinds):
        return 'pass'
    return 'skip'

print('%-62s %-8s %-12s' % ('test function', 'QSQLITE', 'SQLITECIPHER'))
counts = {}
behind = []
for key in order:
    q = verdict(table[key].get('QSQLITE', []))
    c = verdict(table[key].get('SQLITECIPHER', []))
    counts[(q, c)] = counts.get((q, c), 0) + 1
    if q == 'pass' and c != 'pass':
        behind.append('%s::%s' % key)
    print('%-62s %-8s %-12s' % ('%s::%s' % key, q, c))
print()
for d in ('QSQLITE', 'SQLITECIPHER'):
    idx = 0 if d == 'QSQLITE' else 1
    tally = {}
    for (q, c), n in counts.items():
        v = (q, c)[idx]
        tally[v] = tally.get(v, 0) + n
    print('%-13s pass %d, fail %d, skip %d, no rows %d' % (d, tally.get('pass', 0), tally.get('FAIL', 0),
                                                           tally.get('skip', 0), tally.get('-', 0)))
print('functions QSQLITE passes and SQLITECIPHER does not: %d' % len(behind))
for b in behind:
    print('  ' + b)
EOF
