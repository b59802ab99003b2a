# Writes OUTPUT as the catalogue of texts CATALOGUE followed by the page
# script SCRIPT, so that the script finds its words in kTexts.
file(READ ${CATALOGUE} catalogue)
file(READ ${SCRIPT} script)
file(WRITE ${OUTPUT}.partial "${catalogue}\n${script}")
file(RENAME ${OUTPUT}.partial ${OUTPUT})
