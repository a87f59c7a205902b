# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS).
# Each package is made again from its own files with dpkg-deb, as debhelper
# makes one: the container that CPack writes gives its members the modes of
# the umask it ran under, so that two builds under two umasks would differ.
# The -dbgsym package that CPack writes also lists in its md5sums the paths
# where it was put together in place of those it installs, gives its debug
# files the mode of programs (and its folders that of the umask), and has no
# folder of documentation: these are put right on the way, its
# documentation being that of the package whose symbols it holds (a link,
# which its dependency on that very version of the package allows).
find_program(DPKG_DEB dpkg-deb REQUIRED)

# dossiers_755(DOSSIER): DOSSIER and every folder in it get the mode a
# package gives them, whatever umask made them.
function(dossiers_755 dossier)
  file(GLOB_RECURSE sous_dossiers LIST_DIRECTORIES true "${dossier}/*")
  foreach(sous_dossier IN ITEMS "${dossier}" ${sous_dossiers})
    if(IS_DIRECTORY "${sous_dossier}" AND NOT IS_SYMLINK "${sous_dossier}")
      file(CHMOD "${sous_dossier}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                               WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endfunction()

# symboles_debhelper(DOSSIER NOM): the files of the -dbgsym package of NOM,
# extracted in DOSSIER, put right.
function(symboles_debhelper dossier nom)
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
  file(CREATE_LINK ${nom} "${dossier}/usr/share/doc/${nom}-dbgsym" SYMBOLIC)
endfunction()

foreach(paquet IN LISTS CPACK_PACKAGE_FILES)
  set(dossier "${paquet}.contenu")
  file(REMOVE_RECURSE "${dossier}")
  execute_process(COMMAND "${DPKG_DEB}" --raw-extract "${paquet}" "${dossier}" COMMAND_ERROR_IS_FATAL ANY)
  if(paquet MATCHES "/([^/_]+)-dbgsym_[^/]*\\.ddeb$")
    symboles_debhelper("${dossier}" ${CMAKE_MATCH_1})
  endif()
  dossiers_755("${dossier}")
  execute_process(COMMAND "${DPKG_DEB}" --root-owner-group -Zxz --build "${dossier}" "${paquet}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${dossier}")
endforeach()
