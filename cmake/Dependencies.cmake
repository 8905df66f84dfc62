# Every dependency comes from a Debian 12 package (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
# Bullet's own CMake config names a library the Debian package lacks; pkg-config is right.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)

# Recast/Detour ships neither a CMake nor a pkg-config file.
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
foreach(lib Recast Detour DetourCrowd DetourTileCache)
  find_library(${lib}_LIBRARY ${lib} REQUIRED)
endforeach()
add_library(recast INTERFACE)
target_include_directories(recast INTERFACE ${RECAST_INCLUDE_DIR})
target_link_libraries(recast INTERFACE ${DetourTileCache_LIBRARY} ${DetourCrowd_LIBRARY}
                                         ${Detour_LIBRARY} ${Recast_LIBRARY})

find_package(nlohmann_json 3.11 REQUIRED)
find_package(glm REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)
add_library(cli11 INTERFACE)
target_include_directories(cli11 INTERFACE ${CLI11_INCLUDE_DIR})
find_package(Threads REQUIRED)
if(BARNHOLD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(BARNHOLD_BENCH)
  find_package(benchmark REQUIRED)
endif()
