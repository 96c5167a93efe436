// Gives the framework library a source of its own besides the modules.
namespace quillory
{
int sharedLibraryAnchor = 0;
}
