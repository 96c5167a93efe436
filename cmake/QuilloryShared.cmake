# Two static libraries: quillory_framework holds every JUCE module (compiled
# exactly once), quillory_shared the project's framework-side code and, through
# quillory_resources, the editor's embedded pictures. Executables link them
# through quillory_link_shared(), which hands on the modules' include paths and
# definitions without compiling the module sources again. The art generator
# needs the framework but draws the resources, so it links the framework alone
# (quillory_link_framework()). The modules' include paths reach our targets as
# system paths, so the framework's own warnings stay out of our builds.

file(GLOB QUILLORY_SHARED_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/processor/*.cpp"
    "${PROJECT_SOURCE_DIR}/presets/*.cpp"
    "${PROJECT_SOURCE_DIR}/editor/*.cpp"
    "${PROJECT_SOURCE_DIR}/editor/ui/*.cpp")

# The application group whose container holds the user data folder on macOS;
# it must match the group in the application's entitlements.
set(QUILLORY_APP_GROUP "group.com.norvell.keyboards" CACHE STRING
    "Application-group identifier (27 characters, reverse-domain form)")
string(LENGTH "${QUILLORY_APP_GROUP}" QUILLORY_APP_GROUP_LENGTH)
if(NOT QUILLORY_APP_GROUP_LENGTH EQUAL 27 OR NOT QUILLORY_APP_GROUP MATCHES "^group\\.[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
    message(FATAL_ERROR "QUILLORY_APP_GROUP must be 27 characters of the form group.<reversed domain>.<name>")
endif()

# Where the framework's windows are X windows (its JUCE_LINUX || JUCE_BSD, as
# its own CMake files tell those systems apart).
if((CMAKE_SYSTEM_NAME STREQUAL "Linux") OR (CMAKE_SYSTEM_NAME MATCHES ".*BSD"))
    set(QUILLORY_X11_WINDOWS ON)
else()
    set(QUILLORY_X11_WINDOWS OFF)
endif()

add_library(quillory_framework STATIC "${PROJECT_SOURCE_DIR}/cmake/shared_anchor.cpp")
# Only for its users: its own include paths are the modules' alone.
target_include_directories(quillory_framework INTERFACE "${PROJECT_SOURCE_DIR}")
target_compile_definitions(quillory_framework PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
target_link_libraries(quillory_framework
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_gui_extra
        juce::juce_gui_basics
        juce::juce_recommended_config_flags)
# The graphics module uses the system's PNG and JPEG libraries on Linux;
# executables that pull it in need them on their link line.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(quillory_framework PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
# The asan build checks the framework's memory use (a dialog outliving what it
# points into shows up inside the framework's own code) but leaves undefined
# behaviour to our own code: the framework then compiles in far less time.
if(QUILLORY_ASAN)
    target_compile_options(quillory_framework PRIVATE -fno-sanitize=undefined)
endif()

function(quillory_link_framework target)
    target_link_libraries(${target} PRIVATE quillory_framework quillory_warnings)
    target_include_directories(${target} SYSTEM PRIVATE
        $<TARGET_PROPERTY:quillory_framework,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:quillory_framework,COMPILE_DEFINITIONS>)
endfunction()

# The embedded pictures and layouts (BinaryData.h), drawn at build time.
add_subdirectory("${PROJECT_SOURCE_DIR}/resources" "${PROJECT_BINARY_DIR}/resources")

add_library(quillory_shared STATIC ${QUILLORY_SHARED_SOURCES})
quillory_link_framework(quillory_shared)
target_link_libraries(quillory_shared PRIVATE juce::juce_recommended_config_flags)
target_compile_definitions(quillory_shared PRIVATE
    QUILLORY_APP_GROUP="${QUILLORY_APP_GROUP}")
target_link_libraries(quillory_shared PUBLIC ombrel quillory_resources)

function(quillory_link_shared target)
    target_link_libraries(${target} PRIVATE quillory_shared quillory_resources)
    quillory_link_framework(${target})
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:quillory_shared,COMPILE_DEFINITIONS>)
endfunction()
