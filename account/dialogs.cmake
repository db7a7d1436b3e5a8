target_sources(vexilo_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/cmyqdialog.h ${CMAKE_CURRENT_LIST_DIR}/cmyqdialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cuserlogindlg.h ${CMAKE_CURRENT_LIST_DIR}/cuserlogindlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cuserinfoupdatedlg.h ${CMAKE_CURRENT_LIST_DIR}/cuserinfoupdatedlg.cpp ${CMAKE_CURRENT_LIST_DIR}/cuserinfoupdatedlg.ui
    ${CMAKE_CURRENT_LIST_DIR}/cuserpasswordgetdlg.h ${CMAKE_CURRENT_LIST_DIR}/cuserpasswordgetdlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cuserpropertydlg.h ${CMAKE_CURRENT_LIST_DIR}/cuserpropertydlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cuserregistedlg.h ${CMAKE_CURRENT_LIST_DIR}/cuserregistedlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/userlogininputline.h ${CMAKE_CURRENT_LIST_DIR}/userlogininputline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/verificationcodelabel.h ${CMAKE_CURRENT_LIST_DIR}/verificationcodelabel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/smscodehelpers.h ${CMAKE_CURRENT_LIST_DIR}/smscodehelpers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rememberedpassword.h ${CMAKE_CURRENT_LIST_DIR}/rememberedpassword.cpp
)
