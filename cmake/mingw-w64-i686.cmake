# Cross-compiles qov-setup.exe, a 32-bit Windows program, with Debian's
# MinGW-w64 toolchain (packages g++-mingw-w64-i686 and libz-mingw-w64-dev):
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#
# The program is 32-bit because everything it installs is: the COBOL
# run-time, its ActiveX controls and the msvcrt.dll it copies. On 64-bit
# Windows it runs under WOW64, where "system32" in its names is the 32-bit
# system folder (SysWOW64) and regsvr32 there is the 32-bit one.
#
# Everything is linked statically, so the .exe needs no MinGW DLL on the
# Windows PC it runs on.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QOV_MINGW_TRIPLET i686-w64-mingw32)
# The "posix" thread model: its C++ library has std::mutex and friends
# (winpthreads, linked statically like the rest).
set(CMAKE_C_COMPILER ${QOV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QOV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QOV_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QOV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No MinGW run-time DLLs at run time, in the program and in the DLLs built
# for its tests and the CD image.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
