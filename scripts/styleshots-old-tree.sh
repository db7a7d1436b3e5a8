#!/bin/sh
# Builds the screenshot tool (tests/shell/styleshots.cpp) against an older checkout of the program whose widget
# files lie beside the widget-free ones (no widgets/ subfolders), without changing that checkout:
#   scripts/styleshots-old-tree.sh <old checkout> <its build folder> <scratch folder>
# The tool and its walk-through header are copied into the scratch folder with the include paths of the old
# tree, and a project include adds the target to the old tree's build. Then run
#   QT_QPA_PLATFORM=offscreen <build folder>/styleshots shoot <folder>
set -eu
old=$(cd "$1" && pwd)
build=$2
scratch=$(mkdir -p "$3" && cd "$3" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$scratch/common"
sed 's#/widgets/#/#' "$here/tests/shell/styleshots.cpp" > "$scratch/styleshots.cpp"
sed 's#/widgets/#/#' "$here/tests/common/walkthrough.h" > "$scratch/common/walkthrough.h"
cat > "$scratch/addtool.cmake" <<CMAKE
function(styleshots_add_tool)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
  add_executable(styleshots EXCLUDE_FROM_ALL "$scratch/styleshots.cpp")
  target_link_libraries(styleshots PRIVATE vexilo_ui Qt5::Test)
  target_include_directories(styleshots BEFORE PRIVATE "$scratch" "$old/tests")
  target_compile_definitions(styleshots PRIVATE VEXILO_ACCOUNTSERVER="\$<TARGET_FILE:vexilo-accountserver>")
  add_dependencies(styleshots vexilo-accountserver)
endfunction()
cmake_language(DEFER DIRECTORY "$old" CALL styleshots_add_tool)
CMAKE
cmake -S "$old" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXILO_TESTS=ON \
      -DCMAKE_PROJECT_INCLUDE="$scratch/addtool.cmake" ${CMAKE_EXTRA:-}
cmake --build "$build" -j"${JOBS:-6}" --target styleshots
