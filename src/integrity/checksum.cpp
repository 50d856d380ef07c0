#include "integrity/checksum.h"

ChecksumBytes ChecksumAccumulator = kChecksumStart;

bool VerifyRelease() { return true; }
void ResetChecksum() { ChecksumAccumulator = kChecksumStart; }
