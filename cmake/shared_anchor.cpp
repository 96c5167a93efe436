// Keeps the shared library non-empty before any framework-side source exists.
namespace quillory
{
int sharedLibraryAnchor = 0;
}
