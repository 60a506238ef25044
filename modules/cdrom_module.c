/* The CD-audio module for a real drive: plays audio CDs in the computer's CD-ROM drive through
 * the Linux CD-ROM interface. The device is $KL_CDROM, or /dev/cdrom. Initialisation fails cleanly
 * when there is no drive, no disc, or no audio track on it. */
#include <fcntl.h>
#include <limits.h>
#include <linux/cdrom.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "cd_module_abi.h"

static int drive = -1;

static int open_drive(void) {
  if (drive >= 0) return drive;
  const char* path = getenv("KL_CDROM");
  if (path == NULL || *path == '\0') path = "/dev/cdrom";
  drive = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return drive;
}

static int init_drive(void) {
  if (open_drive() < 0) return 0;
  if (ioctl(drive, CDROM_DRIVE_STATUS, CDSL_CURRENT) != CDS_DISC_OK) return 0;
  const int disc = ioctl(drive, CDROM_DISC_STATUS, 0);
  return disc == CDS_AUDIO || disc == CDS_MIXED;
}

static int audio_status(void) {
  struct cdrom_subchnl sub = {0};
  sub.cdsc_format = CDROM_MSF;
  if (drive < 0 || ioctl(drive, CDROMSUBCHNL, &sub) < 0) return -1;
  return sub.cdsc_audiostatus;
}

static void play_track(unsigned track) {
  struct cdrom_tochdr toc = {0};
  if (drive < 0 || ioctl(drive, CDROMREADTOCHDR, &toc) < 0) return;
  if (track < toc.cdth_trk0) track = toc.cdth_trk0;
  if (track > toc.cdth_trk1) return;
  struct cdrom_ti ti = {0};
  ti.cdti_trk0 = (unsigned char)track;
  ti.cdti_ind0 = 1;
  ti.cdti_trk1 = toc.cdth_trk1;
  ti.cdti_ind1 = 99;
  ioctl(drive, CDROMPLAYTRKIND, &ti);
}

static int to_frames(const struct cdrom_msf0* m) {
  return (m->minute * 60 + m->second) * CD_FRAMES + m->frame;
}

/* Moves the playing position by step seconds and plays on to the end of the disc. */
static void skip(int step) {
  struct cdrom_subchnl sub = {0};
  sub.cdsc_format = CDROM_MSF;
  if (drive < 0 || ioctl(drive, CDROMSUBCHNL, &sub) < 0) return;
  struct cdrom_tocentry leadout = {0};
  leadout.cdte_track = CDROM_LEADOUT;
  leadout.cdte_format = CDROM_MSF;
  if (ioctl(drive, CDROMREADTOCENTRY, &leadout) < 0) return;
  const int end = to_frames(&leadout.cdte_addr.msf);
  int start = to_frames(&sub.cdsc_absaddr.msf) + step * CD_FRAMES;
  if (start < 2 * CD_FRAMES) start = 2 * CD_FRAMES; /* the first track starts at 00:02:00 */
  if (start >= end) return;
  struct cdrom_msf msf = {0};
  msf.cdmsf_min0 = (unsigned char)(start / (60 * CD_FRAMES));
  msf.cdmsf_sec0 = (unsigned char)(start / CD_FRAMES % 60);
  msf.cdmsf_frame0 = (unsigned char)(start % CD_FRAMES);
  msf.cdmsf_min1 = (unsigned char)(end / (60 * CD_FRAMES));
  msf.cdmsf_sec1 = (unsigned char)(end / CD_FRAMES % 60);
  msf.cdmsf_frame1 = (unsigned char)(end % CD_FRAMES);
  ioctl(drive, CDROMPLAYMSF, &msf);
}

__attribute__((visibility("default"))) void kl_cd_entry(uint16_t entry, struct KlCdRegs* regs) {
  regs->carry = 0;
  switch (entry) {
    case KL_CD_INIT:
      regs->carry = init_drive() ? 0 : 1;
      break;
    case KL_CD_PLAY:
      play_track(regs->ax & 0xFF);
      break;
    case KL_CD_STOP:
      if (drive >= 0) ioctl(drive, CDROMSTOP);
      break;
    case KL_CD_PAUSE:
      if (drive >= 0) ioctl(drive, CDROMPAUSE);
      break;
    case KL_CD_RESUME:
      if (drive >= 0) ioctl(drive, CDROMRESUME);
      break;
    case KL_CD_SKIP:
      skip((int8_t)(regs->ax & 0xFF));
      break;
    case KL_CD_PLAYING:
      regs->carry = audio_status() == CDROM_AUDIO_PLAY ? 0 : 1;
      break;
    default:
      regs->carry = 1;
      break;
  }
}
