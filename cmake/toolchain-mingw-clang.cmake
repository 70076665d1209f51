# Win64 cross build with clang and lld over the MinGW-w64 runtime.
# clang gives native thread-local storage (one indexed load from the thread
# block); GCC's MinGW port goes through emulated TLS calls instead.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEPH_TRIPLE x86_64-w64-mingw32)
set(ZEPH_GCC_DIR /usr/lib/gcc/x86_64-w64-mingw32/12-posix)
set(ZEPH_MINGW_DIR /usr/x86_64-w64-mingw32)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${ZEPH_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${ZEPH_TRIPLE})
set(CMAKE_RC_COMPILER ${ZEPH_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/llvm-ranlib-14 CACHE FILEPATH "")

set(CMAKE_SYSROOT_COMPILE "")
set(ZEPH_CXX_SYSTEM_INCLUDES
    "-isystem ${ZEPH_GCC_DIR}/include/c++ -isystem ${ZEPH_GCC_DIR}/include/c++/${ZEPH_TRIPLE} -isystem ${ZEPH_MINGW_DIR}/include")
set(CMAKE_CXX_FLAGS_INIT "${ZEPH_CXX_SYSTEM_INCLUDES}")
set(CMAKE_C_FLAGS_INIT "-isystem ${ZEPH_MINGW_DIR}/include")
set(ZEPH_LINK_INIT "-fuse-ld=lld -L${ZEPH_GCC_DIR} -L${ZEPH_MINGW_DIR}/lib -static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ZEPH_LINK_INIT}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${ZEPH_LINK_INIT}")

set(CMAKE_FIND_ROOT_PATH ${ZEPH_MINGW_DIR})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# libstdc++'s threads sit on winpthreads; it must follow on the link line.
set(CMAKE_CXX_STANDARD_LIBRARIES "-lpthread" CACHE STRING "")
set(CMAKE_C_STANDARD_LIBRARIES "-lpthread" CACHE STRING "")
