/*
 * Holds the program's icon as two separate XPM pictures, one of 32 by 32 pixels and one of 16 by
 * 16. Each is an array of strings read in order: a header, the colour table, then the pixel rows
 * from the top down. The header's counts tell a reader how many strings follow, so they have to
 * change together with the table and the rows.
 */
#include "app/resources.h"

// The application icon as XPM data. Its palette is taken from the 16 standard colours; '.'
// marks the transparent pixels.
namespace veldmark {

// The header gives width, height, number of colours and characters per pixel. Here that makes 1
// header, 7 colours and 32 rows, 40 strings in all, and each row needs 32 characters. The second
// pixel row, for example, is 15 clear pixels, 2 red ones and 15 clear ones. A letter used in a row
// must have its entry in the colour table.
const char* const kMainIcon32[] = {"32 32 7 1",
                                   ". c None",
                                   "g c #008000",
                                   "k c #000000",
                                   "l c #00FF00",
                                   "o c #808000",
                                   "r c #FF0000",
                                   "y c #FFFF00",
                                   "................................",
                                   "...............rr...............",
                                   "..............krr...............",
                                   ".............kyyokk.............",
                                   "............kyyyyook............",
                                   "...........kyyyyyoook...........",
                                   "..........kyyyyyyyoook..........",
                                   ".........kyyyyyyyyooookk........",
                                   ".........kyyyyyyyyyoooook.......",
                                   "........kyyyyyyyyyyooooook......",
                                   ".......kyyyyyyyyyyyyooooook.....",
                                   "......kyyyyyyyyyyyyyoooooookk...",
                                   ".....kyyyyyyyyyyyyyyooooooooor..",
                                   "....kyyyyyyyyyyyyyyyyoookkkkkrr.",
                                   "..rryyyyyykkkkkkkkkkkkkk........",
                                   "..rrkkkkkk......................",
                                   "................................",
                                   "................................",
                                   "................................",
                                   "........lllllllllllllllll.......",
                                   ".......lgggglggglggglggggl......",
                                   ".......lggglgggglgggglgggl......",
                                   "......lgggglgggglgggglggggl.....",
                                   ".....lllllllllllllllllllllll....",
                                   "....lgggggglgggglgggglgggggl....",
                                   "....lggggglggggglggggglgggggl...",
                                   "...lgggggglggggglggggglgggggl...",
                                   "..llllllllllllllllllllllllllll..",
                                   ".lgggggggglggggglggggglgggggggl.",
                                   ".lggggggglgggggglgggggglggggggl.",
                                   "llllllllllllllllllllllllllllllll",
                                   "................................"};

// Drawn by hand at its own size rather than sampled from the larger one, with the same seven
// colours. Several strings share a source line, read left to right: the first two lines are the
// header and the colours, the other four hold four pixel rows each, 24 strings in all. The first
// row is 7 clear pixels, a red one and 8 clear ones.
const char* const kMainIcon16[] = {
    "16 16 7 1",        ". c None",         "g c #008000",      "k c #000000",
    "l c #00FF00",      "o c #808000",      "r c #FF0000",      "y c #FFFF00",
    ".......r........", "......kyk.......", ".....kyyokk.....", "....kyyyyook....",
    "...kyyyyyoook...", "..kyyyyyyyoookk.", ".kyyyyyykkkkkkkr", "rkkkkkkk........",
    "................", "................", "....llllllll....", "...lgggglgggl...",
    "..llllllllllll..", "..lggggglggggl..", ".lgggggglgggggl.", "llllllllllllllll"};

}  // namespace veldmark
