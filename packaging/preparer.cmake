# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) over the files it is about to pack.
# The package is made from a build whose programs are linked dynamically: a
# static program carries its own copy of the C and C++ libraries, which the
# distribution's security updates of those would not reach. Each ELF file
# then loses its .comment section, which holds only the versions of the
# compilers that built it, as dh_strip takes it out of a Debian package.
if(CPACK_CONVERTISSEURS_STATIQUE)
  message(FATAL_ERROR "This build's programs are static: make the package from a dynamic build, "
                      "as cmake --preset deb && cmake --build build-deb && (cd build-deb && cpack)")
endif()
# The folders get the mode a package gives them, whatever umask made them:
# under 077, they would hide the pages and the copyright from every user.
file(GLOB_RECURSE dossiers LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(dossier IN LISTS dossiers)
  if(IS_DIRECTORY "${dossier}" AND NOT IS_SYMLINK "${dossier}")
    file(CHMOD "${dossier}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                        WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
file(GLOB_RECURSE fichiers LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
find_program(OBJCOPY objcopy REQUIRED)
foreach(fichier IN LISTS fichiers)
  file(READ "${fichier}" entete LIMIT 4 HEX)
  if(entete STREQUAL "7f454c46")
    execute_process(COMMAND "${OBJCOPY}" --remove-section=.comment "${fichier}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
