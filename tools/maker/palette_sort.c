/* SPDX-License-Identifier: GPL-3.0-or-later
 * The sort libimagequant orders its palette with in the maker's module (scripts/build-maker-deps builds
 * libimagequant.c with qsort named maker_palette_sort). Its comparator never calls two colours equal, so
 * where two are equally popular the order is the sort's own, and so are the colours a dithered picture
 * gets. The native introtool runs Debian's libimagequant on Debian's C library, whose qsort is a top-down
 * merge sort: halves of n / 2 and n - n / 2, merged taking the first half's element unless the comparator
 * puts it after. This is that merge sort, so that the module fits every picture to the same colours. */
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
  if (spare == NULL) abort(); /* a palette of at most 256 entries */
  MergeSort(items, count, size, compare, spare);
  free(spare);
}
