# cmake -DDOC=... -DCODE=... -P quotes.cmake: fails unless DOC quotes CODE
# whole as a C++ code block.
file(READ ${DOC} doc)
file(READ ${CODE} code)
string(FIND "${doc}" "```cpp\n${code}```\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${DOC} does not quote ${CODE} as a ```cpp block")
endif()
