# Fails when a tree whose first configure stopped with an error gets another
# install prefix than the program's folder once it configures cleanly: CMake
# caches its generic default even on a failed configure, and the package
# would then put the programs there. The first configure stops right after
# project(), the earliest point the generic default could be cached.
# Arguments: SOURCE_DIR, WORK_DIR, GENERATOR.
set(arvore ${WORK_DIR}/arvore)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/falha.cmake
     "message(FATAL_ERROR \"a build dependency is missing (simulated)\")\n")

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${arvore} -G ${GENERATOR} -DBUILD_TESTING=OFF
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_PROJECT_INCLUDE=${WORK_DIR}/falha.cmake
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE saida)
if(rc EQUAL 0 OR NOT saida MATCHES "simulated")
  message(FATAL_ERROR "the first configure did not stop where it should:\n${saida}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${arvore} -UCMAKE_PROJECT_INCLUDE
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE saida)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the second configure failed:\n${saida}")
endif()

file(STRINGS ${arvore}/CMakeCache.txt prefixo REGEX "^CMAKE_INSTALL_PREFIX:")
file(STRINGS ${arvore}/CPackConfig.cmake pacote REGEX "^set\\(CPACK_PACKAGING_INSTALL_PREFIX ")
if(NOT prefixo STREQUAL "CMAKE_INSTALL_PREFIX:PATH=/opt/norvaleip"
   OR NOT pacote STREQUAL "set(CPACK_PACKAGING_INSTALL_PREFIX \"/opt/norvaleip\")")
  message(FATAL_ERROR "after a failed first configure: ${prefixo}; ${pacote}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "${prefixo}; ${pacote}")
