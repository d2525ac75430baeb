# Cross-builds the Windows programs (64-bit) with Debian's mingw-w64, posix-threads variant;
# CTest runs the results under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ARES_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ARES_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ARES_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ARES_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ARES_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs carry their C and C++ runtimes and the threads library: nothing beside the
# .exe but Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ARES_WINE NAMES wine)
if(ARES_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ARES_WINE})
endif()

# The static Qt that tools/windows-qt builds for the desktop program, when tools/build-windows
# names it; its tools (moc, uic, rcc) are the build machine's own.
if(ARES_QT_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${ARES_QT_PREFIX})
    list(PREPEND CMAKE_PREFIX_PATH ${ARES_QT_PREFIX})
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)
endif()
