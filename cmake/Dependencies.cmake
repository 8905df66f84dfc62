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

# The window front end (optional): SDL2, OpenGL through libepoxy, Dear ImGui with the SDL2
# and OpenGL 3 back ends Debian builds into libimgui.a, stb for PNG writing and the
# DejaVu font. Any of them missing leaves a headless-only build.
option(BARNHOLD_WINDOW "Build the window front end when its libraries are there" ON)
set(BARNHOLD_WINDOW_FOUND OFF)
if(BARNHOLD_WINDOW)
  pkg_check_modules(SDL2 QUIET IMPORTED_TARGET sdl2)
  pkg_check_modules(EPOXY QUIET IMPORTED_TARGET epoxy)
  pkg_check_modules(IMGUI QUIET IMPORTED_TARGET imgui)
  find_path(STB_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb)
  find_library(STB_LIBRARY stb)
  find_file(BARNHOLD_FONT_FILE DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH)
  if(NOT BARNHOLD_FONT_FILE)
    set(BARNHOLD_FONT_FILE "")
  endif()
  if(SDL2_FOUND AND EPOXY_FOUND AND IMGUI_FOUND AND STB_INCLUDE_DIR AND STB_LIBRARY)
    set(BARNHOLD_WINDOW_FOUND ON)
  else()
    message(STATUS "No SDL2, libepoxy, Dear ImGui or stb: barnhold is built headless-only")
  endif()
endif()
