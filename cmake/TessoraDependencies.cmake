# Every third-party dependency is found here once and exposed as its own
# target, so a broken or missing Debian package shows up at configure time.
# Targets link only what their code uses.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(Boost REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(TIFF REQUIRED)
find_package(ZLIB REQUIRED)
find_package(embree 3 REQUIRED)
find_package(assimp REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(GLUT REQUIRED)
find_package(wxWidgets REQUIRED COMPONENTS gl core base stc html adv)

# The C++ build of Lua: errors unwind with exceptions, so C++ destructors run.
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.2-c++)

# SuperLU and SuiteSparse ship no CMake packages on Debian.
find_path(SUPERLU_INCLUDE_DIR slu_ddefs.h PATH_SUFFIXES superlu REQUIRED)
find_library(SUPERLU_LIBRARY superlu REQUIRED)
add_library(Tessora::SuperLU INTERFACE IMPORTED)
target_include_directories(Tessora::SuperLU INTERFACE ${SUPERLU_INCLUDE_DIR})
target_link_libraries(Tessora::SuperLU INTERFACE ${SUPERLU_LIBRARY})

find_path(UMFPACK_INCLUDE_DIR umfpack.h PATH_SUFFIXES suitesparse REQUIRED)
find_library(UMFPACK_LIBRARY umfpack REQUIRED)
add_library(Tessora::UMFPACK INTERFACE IMPORTED)
target_include_directories(Tessora::UMFPACK INTERFACE ${UMFPACK_INCLUDE_DIR})
target_link_libraries(Tessora::UMFPACK INTERFACE ${UMFPACK_LIBRARY})
find_path(CHOLMOD_INCLUDE_DIR cholmod.h PATH_SUFFIXES suitesparse REQUIRED)
find_library(CHOLMOD_LIBRARY cholmod REQUIRED)
add_library(Tessora::CHOLMOD INTERFACE IMPORTED)
target_include_directories(Tessora::CHOLMOD INTERFACE ${CHOLMOD_INCLUDE_DIR})
target_link_libraries(Tessora::CHOLMOD INTERFACE ${CHOLMOD_LIBRARY})
