#pragma once
// The entry points of the picture and animation library (libvantoli_screenio.so,
// beside the program). It links OpenCV, which costs ~50 MiB once mapped, so the
// program loads it only when the user imports or exports a picture.
//
// Pictures are RGB, 3 bytes per pixel, rows top to bottom. Paths are UTF-8.
// No call throws.
#ifdef __cplusplus
extern "C" {
#endif

#define VANTOLI_SCREENIO_VERSION 1

// VANTOLI_SCREENIO_VERSION of the library.
int VantoliScreenIoVersion(void);
// A picture scaled to width x height (when it is not that size already) into
// rgb. 0, or -1 when the file cannot be decoded.
int VantoliReadPicture(const char* path, int width, int height, unsigned char* rgb);
// The first maxFrames frames of an animation (GIF, AVI), each scaled to width
// x height, one after the other into rgb. The number of frames read, or -1
// when the file cannot be opened.
int VantoliReadAnimation(const char* path, int width, int height, int maxFrames, unsigned char* rgb);
// A picture in the format of the path's extension. 0, or -1.
int VantoliWritePicture(const char* path, int width, int height, const unsigned char* rgb);
// An XVID AVI of frames pictures at fps frames per second. 0, or -1.
int VantoliWriteAnimation(const char* path, double fps, int width, int height, int frames, const unsigned char* rgb);

#ifdef __cplusplus
}
#endif
