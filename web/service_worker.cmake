# cmake -DSITE=FOLDER -DFILES=a,b,c -DTEMPLATE=service_worker.js -P service_worker.cmake
#
# Writes FOLDER/service_worker.js from the template: the list of the files it keeps,
# and its cache's name, made of a hash of their names and contents. Any change to
# any of them makes another worker script, which the browser installs in place of
# the old one: it fetches the new files into a new cache and deletes the old cache.
string(REPLACE "," ";" files "${FILES}")
set(digests "")
set(names "")
foreach(file IN LISTS files)
  file(SHA256 "${SITE}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND names "  '${file}',\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 SITE_VERSION)
string(REGEX REPLACE ",\n$" "" SITE_FILES "${names}")
configure_file("${TEMPLATE}" "${SITE}/service_worker.js" @ONLY)
