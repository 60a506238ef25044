/* The recording CD-audio module for tests: writes each call and its registers as one line to the
 * file $KL_CD_RECORD (nothing when unset). Its answers are set through the environment:
 * KL_CD_INIT=fail refuses initialisation; KL_CD_PLAYING=yes answers "playing". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cd_module_abi.h"

static const char* entry_name(uint16_t entry) {
  switch (entry) {
    case KL_CD_INIT: return "init";
    case KL_CD_PLAY: return "play";
    case KL_CD_STOP: return "stop";
    case KL_CD_PAUSE: return "pause";
    case KL_CD_RESUME: return "resume";
    case KL_CD_SKIP: return "skip";
    case KL_CD_PLAYING: return "playing";
    default: return "unknown";
  }
}

static int env_is(const char* name, const char* value) {
  const char* v = getenv(name);
  return v != NULL && strcmp(v, value) == 0;
}

__attribute__((visibility("default"))) void kl_cd_entry(uint16_t entry, struct KlCdRegs* regs) {
  regs->carry = 0;
  if (entry == KL_CD_INIT && env_is("KL_CD_INIT", "fail")) regs->carry = 1;
  if (entry == KL_CD_PLAYING && !env_is("KL_CD_PLAYING", "yes")) regs->carry = 1;
  const char* path = getenv("KL_CD_RECORD");
  if (path == NULL || *path == '\0') return;
  FILE* f = fopen(path, "a");
  if (f == NULL) return;
  fprintf(f, "%s ax=%04x cx=%04x carry=%u\n", entry_name(entry), regs->ax, regs->cx, regs->carry);
  fclose(f);
}
