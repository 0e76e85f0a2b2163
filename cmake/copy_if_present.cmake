# cmake -DFROM=<file> -DTO=<file> -DDIR=<folder> -P copy_if_present.cmake: copies FROM
# to TO (making DIR) when FROM exists and differs; does nothing when it is absent.
if(EXISTS "${FROM}")
  file(MAKE_DIRECTORY "${DIR}")
  file(COPY_FILE "${FROM}" "${TO}" ONLY_IF_DIFFERENT)
endif()
