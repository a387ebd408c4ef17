# Cross build for Windows x86-64 with Debian's mingw-w64 (posix thread model).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DZQ_WINDOWS_DEPS="$(scripts/windows-deps --prefix)"
# ZQ_WINDOWS_DEPS is the folder that scripts/windows-deps fills (SQLite,
# libssh, inih, ncurses, cpp-httplib, GoogleTest, built for Windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZQ_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZQ_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZQ_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZQ_MINGW}-windres)

if(NOT ZQ_WINDOWS_DEPS AND DEFINED ENV{ZQ_WINDOWS_DEPS})
  set(ZQ_WINDOWS_DEPS $ENV{ZQ_WINDOWS_DEPS})
endif()
# try_compile projects see the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZQ_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH ${ZQ_WINDOWS_DEPS} /usr/${ZQ_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the Windows libraries only.
set(ENV{PKG_CONFIG_LIBDIR} "${ZQ_WINDOWS_DEPS}/lib/pkgconfig:/usr/${ZQ_MINGW}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# No runtime DLLs of the compiler beside the programs (and static
# libraries only: CMakeLists.txt).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
# The project's tests run under wine (cmake/wine-run, set in CMakeLists.txt).
