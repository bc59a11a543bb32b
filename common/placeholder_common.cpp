// The shared library always has at least this translation unit.
namespace common_detail { int commonLibraryLinked = 1; }
