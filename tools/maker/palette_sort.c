/* SPDX-License-Identifier: GPL-3.0-or-later
 * The sort of every qsort in libimagequant in the maker's module (scripts/build-maker-deps builds all its
 * files with qsort named maker_palette_sort). Where its comparators meet equal keys, the order is the
 * sort's own: equally popular colours in the palette (a comparator that never calls two equal), channels
 * of equal variance when a box of colours is split (and with them the palette), and palette colours at
 * one distance in the nearest-colour tree (which of two equally near entries a pixel gets, as with two
 * entries of one colour). The native introtool runs Debian's libimagequant on Debian's C library, whose
 * qsort is a top-down merge sort: halves of n / 2 and n - n / 2, merged taking the first half's element
 * unless the comparator puts it after. This is that merge sort, so that the module fits every picture to
 * the same colours and pixels. */
#include <stdlib.h>
#include <string.h>

typedef int (*Compare)(const void*, const void*);

static void MergeSort(char* items, size_t count, size_t size, Compare compare, char* spare) {
  if (count <= 1) return;
  size_t first = count / 2, second = count - first;
  char *a = items, *b = items + first * size, *out = spare;
  MergeSort(a, first, size, compare, spare);
  MergeSort(b, second, size, compare, spare);
  while (first > 0 && second > 0) {
    if (compare(a, b) <= 0) {
      memcpy(out, a, size);
      a += size;
      --first;
    } else {
      memcpy(out, b, size);
      b += size;
      --second;
    }
    out += size;
  }
  /* What is left of the second half is in place already. */
  if (first > 0) memcpy(out, a, first * size);
  memcpy(items, spare, (count - second) * size);
}

void maker_palette_sort(void* items, size_t count, size_t size, Compare compare) {
  if (count <= 1) return;
  char* spare = malloc(count * size);
  if (spare == NULL) abort(); /* at most 256 entries of a palette */
  MergeSort(items, count, size, compare, spare);
  free(spare);
}
