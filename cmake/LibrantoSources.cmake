# The portable core's sources, read by the product build and by the fuzz build alike:
# every folder of the product but the Win32 adapters and the program's entry.
function(libranto_portable_sources out top)
  file(GLOB sources CONFIGURE_DEPENDS
       ${top}/common/*.cpp ${top}/deployment/*.cpp ${top}/env/*.cpp ${top}/catalog/*.cpp
       ${top}/console/*.cpp ${top}/ui/*.cpp ${top}/app/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
