# Writes the fonts' licence file: our header, the package's copyright file (when the system
# kept it), then the licence text.
file(READ ${HEADER} head)
file(READ ${LICENSE} licence)
set(copyright "")
if(EXISTS ${COPYRIGHT})
  file(READ ${COPYRIGHT} text)
  set(copyright "======== Debian copyright file ========\n\n${text}\n")
endif()
file(WRITE ${OUT}.part "${head}${copyright}======== Apache License 2.0 ========\n\n${licence}")
file(RENAME ${OUT}.part ${OUT})
