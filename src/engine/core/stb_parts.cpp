// The parts of stb the program uses (PNG reading and writing, TrueType glyphs, and the
// rectangle packer the editor's panels take their font atlas from), compiled into the program
// rather than taken from Debian's library of every stb part: the game maps only the code it
// runs.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
