# JUCE 8 as one static library, compiled straight from the module sources that
# scripts/fetch-juce.sh unpacked. No juceaide: nothing here needs generated code.

set (JUCE_MODULES_DIR "${CMAKE_SOURCE_DIR}/.cache/juce/modules")

if (NOT EXISTS "${JUCE_MODULES_DIR}/juce_core/juce_core.h")
    message (FATAL_ERROR "JUCE modules not found in ${JUCE_MODULES_DIR}: run scripts/setup.sh")
endif()

set (NUVARO_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
    juce_audio_utils juce_dsp)

set (juce_sources)
foreach (module IN LISTS NUVARO_JUCE_MODULES)
    file (GLOB module_sources "${JUCE_MODULES_DIR}/${module}/*.cpp" "${JUCE_MODULES_DIR}/${module}/*.c")
    list (FILTER module_sources EXCLUDE REGEX "_(mac|ios|android|windows)\\.(c|cpp)$")
    list (APPEND juce_sources ${module_sources})
endforeach()

find_package (PkgConfig REQUIRED)
pkg_check_modules (JUCE_DEPS REQUIRED IMPORTED_TARGET freetype2 fontconfig alsa libpng libjpeg zlib)

add_library (juce STATIC ${juce_sources})
set_target_properties (juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories (juce SYSTEM PUBLIC "${JUCE_MODULES_DIR}")

set (juce_module_flags)
foreach (module IN LISTS NUVARO_JUCE_MODULES)
    list (APPEND juce_module_flags "JUCE_MODULE_AVAILABLE_${module}=1")
endforeach()

target_compile_definitions (juce PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    ${juce_module_flags}
    JUCE_STANDALONE_APPLICATION=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_ALSA=1
    JUCE_JACK=0
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_AU=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_PLUGINHOST_ARA=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_APPLICATION_NAME_STRING="NUVARO"
    JUCE_APPLICATION_VERSION_STRING="1.0.0"
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)

# JUCE's own sources are not ours to warn about.
target_compile_options (juce PRIVATE -w)
target_link_libraries (juce PUBLIC PkgConfig::JUCE_DEPS Threads::Threads ${CMAKE_DL_LIBS} rt)
