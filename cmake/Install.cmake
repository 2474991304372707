# `cmake --install BUILD [--prefix DIR]`: velmaro in bin/, velmaro-sim in
# libexec/velmaro/ (where `velmaro --simulate` looks after its own directory),
# the manual pages, the README and the licence.
include(GNUInstallDirs)

set(VELMARO_SIM_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/velmaro)
# velmaro finds its simulated radio from where it runs: the path from bin/
# to libexec/velmaro/, so that the installed tree can be moved whole.
file(RELATIVE_PATH VELMARO_SIM_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${VELMARO_SIM_INSTALL_DIR})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/platform/links/sim_device.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS VELMARO_SIM_FROM_BIN="${VELMARO_SIM_FROM_BIN}")

install(TARGETS velmaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS velmaro-sim RUNTIME DESTINATION ${VELMARO_SIM_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/man/velmaro.1 ${CMAKE_SOURCE_DIR}/man/velmaro-sim.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
