# The warnings every target of ours compiles with. Targets take them by
# linking quillory_warnings (quillory_link_framework() does so for everything
# built on the framework); the framework's module sources and the generated
# resource code do not. The framework's headers come in as system headers
# (quillory_link_framework()), so only our own code is reported.
add_library(quillory_warnings INTERFACE)
target_compile_options(quillory_warnings INTERFACE -Wall -Wextra -Wshadow)
