# Compiler settings shared by every target.
#
# Single-precision results must be the same on both builds: SSE2 scalar math on i686,
# no fused multiply-add anywhere, never -ffast-math.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-strict-aliasing)
if(WIN32)
  add_compile_options(-msse2 -mfpmath=sse)
endif()
if(TQ_WERROR)
  add_compile_options(-Werror)
endif()

if(TQ_SANITIZE AND NOT WIN32)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TQ_SANITIZE_THREAD AND NOT WIN32)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(WIN32)
  # Deliverables and test programs import only from Windows' own libraries.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# What the Windows version resource of each deliverable says (cmake/version.rc.in). The file
# description is the module's name as the host shows it; tests/release/ checks it against the
# name the built module reports.
set(TQ_PRODUCT_NAME "tq modules")
set(TQ_COMPANY "tq modules")
set(TQ_COPYRIGHT "Copyright (c) 2026 the tq modules authors, MIT licence")
set(TQ_MODULE_NAME_tq_format "Text Format")
set(TQ_MODULE_NAME_tq_ladderdual "RidoZudadoDude")
set(TQ_MODULE_NAME_zv_clipper "ZV_Clipper_S")
set(TQ_MODULE_NAME_tq_phaser "Phaser")
set(TQ_MODULE_NAME_tq_midilearn "Midi Learn")
set(TQ_MODULE_NAME_tq_reverb "ZAzidoz")
set(TQ_MODULE_NAME_Module "HostTempo")
set(TQ_MODULE_NAME_tq_dblclickspring "DoubleClickSpring")

set_property(GLOBAL PROPERTY TQ_DSP_LIBS "")
set_property(GLOBAL PROPERTY TQ_PLUGINS "")

# tq_add_dsp_library(<target> <sources>...): a host-free engine, linked into the plug-in,
# the tests and the benchmarks.
function(tq_add_dsp_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC tq_dsp)
  set_property(GLOBAL APPEND PROPERTY TQ_DSP_LIBS ${target})
endfunction()

# tq_add_plugin(<deliverable> <extension> SOURCES <files>... [LIBS <targets>...])
# Builds dist/<flavour>/<deliverable><extension>, exporting only the two entry points.
function(tq_add_plugin name ext)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  set(target plugin_${name})
  add_library(${target} SHARED ${P_SOURCES})
  target_link_libraries(${target} PRIVATE tq_framework ${P_LIBS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name}
    PREFIX ""
    SUFFIX ${ext}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${TQ_DIST_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${TQ_DIST_DIR})
  if(WIN32)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/framework/dll_main.cpp)
    if(NOT DEFINED TQ_MODULE_NAME_${name})
      message(FATAL_ERROR "tq_add_plugin(${name}): no TQ_MODULE_NAME_${name} for its version resource")
    endif()
    set(TQ_RC_DESCRIPTION "${TQ_MODULE_NAME_${name}}")
    set(TQ_RC_INTERNAL "${name}")
    set(TQ_RC_FILENAME "${name}${ext}")
    configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)
    target_link_options(${target} PRIVATE ${CMAKE_SOURCE_DIR}/framework/exports.def
      -Wl,--enable-stdcall-fixup -Wl,--no-insert-timestamp)
    # No import library: nothing links against a plug-in.
    set_target_properties(${target} PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/implib)
  else()
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${CMAKE_SOURCE_DIR}/framework/exports.map -Wl,--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY TQ_PLUGINS ${target})
  # The tests and benchmarks of this module folder need this plug-in built first.
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set_property(GLOBAL APPEND PROPERTY TQ_PLUGINS_OF_${folder} ${target})
endfunction()
