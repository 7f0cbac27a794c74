#pragma once
// Writes game files: directory files, .img data files, texture dictionaries
// and textures of every raster code, for tests and the demo.
