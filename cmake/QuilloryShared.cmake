# One static library holds every JUCE module (compiled exactly once) and the
# project's framework-side code. Executables link it through
# quillory_link_shared(), which hands on the modules' include paths and
# definitions without compiling the module sources again.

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

add_library(quillory_shared STATIC ${QUILLORY_SHARED_SOURCES} "${PROJECT_SOURCE_DIR}/cmake/shared_anchor.cpp")
target_include_directories(quillory_shared PUBLIC "${PROJECT_SOURCE_DIR}")
target_compile_definitions(quillory_shared PRIVATE
    QUILLORY_APP_GROUP="${QUILLORY_APP_GROUP}")
target_compile_definitions(quillory_shared PUBLIC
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
target_link_libraries(quillory_shared
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_gui_extra
        juce::juce_gui_basics
        juce::juce_recommended_config_flags
    PUBLIC
        ombrel)
# Debian's modules decode images with the system's libpng and libjpeg, which
# JUCE's own targets would link; executables need them once they use graphics.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(quillory_shared PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

function(quillory_link_shared target)
    target_link_libraries(${target} PRIVATE quillory_shared)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:quillory_shared,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:quillory_shared,COMPILE_DEFINITIONS>)
endfunction()

# The graphics module uses the system's PNG and JPEG libraries on Linux;
# executables that pull it in need them on their link line.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(quillory_shared PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
