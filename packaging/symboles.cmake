# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS). The
# -dbgsym package that CPack writes lists in its md5sums the paths where it
# was put together in place of those it installs, gives its debug files the
# mode of programs (and its folders that of the umask), and has no folder of
# documentation: it is made again from
# its own files, as debhelper makes one, its documentation being that of the
# package whose symbols it holds (a link, which its dependency on that very
# version of the package allows).
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(paquet IN LISTS CPACK_PACKAGE_FILES)
  if(NOT paquet MATCHES "/([^/_]+)-dbgsym_[^/]*\\.ddeb$")
    continue()
  endif()
  set(nom ${CMAKE_MATCH_1})
  set(dossier "${paquet}.contenu")
  file(REMOVE_RECURSE "${dossier}")
  execute_process(COMMAND "${DPKG_DEB}" --raw-extract "${paquet}" "${dossier}" COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE fichiers LIST_DIRECTORIES false RELATIVE "${dossier}" "${dossier}/usr/*")
  list(SORT fichiers)
  set(sommes "")
  foreach(fichier IN LISTS fichiers)
    file(CHMOD "${dossier}/${fichier}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 "${dossier}/${fichier}" somme)
    string(APPEND sommes "${somme}  ${fichier}\n")
  endforeach()
  file(WRITE "${dossier}/DEBIAN/md5sums" "${sommes}")
  file(CHMOD "${dossier}/DEBIAN/md5sums" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(MAKE_DIRECTORY "${dossier}/usr/share/doc")
  # Its folders, as the package's, whatever umask made them.
  file(GLOB_RECURSE sous_dossiers LIST_DIRECTORIES true "${dossier}/*")
  foreach(sous_dossier IN ITEMS "${dossier}" ${sous_dossiers})
    if(IS_DIRECTORY "${sous_dossier}" AND NOT IS_SYMLINK "${sous_dossier}")
      file(CHMOD "${sous_dossier}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                               WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
  file(CREATE_LINK ${nom} "${dossier}/usr/share/doc/${nom}-dbgsym" SYMBOLIC)
  execute_process(COMMAND "${DPKG_DEB}" --root-owner-group -Zxz --build "${dossier}" "${paquet}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${dossier}")
endforeach()
