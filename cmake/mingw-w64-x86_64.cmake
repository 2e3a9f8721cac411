# Cross build for 64-bit Windows with Debian's MinGW-w64, its POSIX-threads variant so that
# std::thread and OpenMP work. Libraries Debian has no Windows package of come from the
# prefix scripts/build-windows-deps.sh fills; nothing is taken from the host's /usr/include.
# Executables are linked statically, so they need no DLL beside them, and run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT CORVANE_WINDOWS_PREFIX)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(CORVANE_WINDOWS_PREFIX $ENV{XDG_CACHE_HOME}/corvane/windows/x86_64-w64-mingw32)
  else()
    set(CORVANE_WINDOWS_PREFIX $ENV{HOME}/.cache/corvane/windows/x86_64-w64-mingw32)
  endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANE_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${CORVANE_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(Boost_USE_STATIC_LIBS ON)
set(Boost_NO_BOOST_CMAKE ON)
set(BOOST_ROOT ${CORVANE_WINDOWS_PREFIX})

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)

# OpenMP's runtime statically too: FindOpenMP would pick the import library of its DLL.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgomp.a
                OUTPUT_VARIABLE CORVANE_STATIC_GOMP OUTPUT_STRIP_TRAILING_WHITESPACE)
set(OpenMP_gomp_LIBRARY ${CORVANE_STATIC_GOMP} CACHE FILEPATH "OpenMP runtime, static")
