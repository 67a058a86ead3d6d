// System profile (SYSPRO.XML): the record the caller fills and its writer.
#pragma once

#include <stdint.h>

#include "metalib/meta_enum.h"
#include "metalib/meta_linkedlist.h"
#include "metalib/meta_platform.h"

#ifdef __cplusplus
extern "C" {
#endif

// Causes of a recording inhibition.
enum { SPF_FACTOR_MENU = 1, SPF_FACTOR_TAB = 2, SPF_FACTOR_OTHERS = 4 };
// Kinds of a format list entry.
enum { SPF_FORMAT = 0, SPF_GROUP_OPEN = 1, SPF_GROUP_CLOSE = 2 };

typedef struct _SpfElement {
  char hardware[32];
  char software[32];
  struct _SpfElement *next;
} _SpfElement;

typedef struct _SpfDevice {
  char manufacturer[32];
  char modelName[32];
  char serialNo[64];
  _SpfElement *elements;
} _SpfDevice;

typedef struct _SpfFormat {
  struct _SpfFormat *next;
  uint32_t kind;
  _MetaFps fps;
  _MetaVideoCodec videoType;
  _MetaAudioCodec audioType1;
  _MetaAudioCodec audioType2;
  uint16_t ch;
} _SpfFormat;

typedef struct _SpfItem {
  struct _SpfItem *next;
  char name[128];
  char *value;
} _SpfItem;

typedef struct _SpfRelatedTo {
  char type[40];
  char *title;
  char *uri;
} _SpfRelatedTo;

typedef struct _SpfSystemProfile {
  char createdAt[32];
  _SpfDevice *device;
  _MetaBool recInhibit;
  uint32_t factor;
  _SpfFormat *formats;
  _SpfItem *items;
  _MetaLinkedList *references;  // of _SpfRelatedTo
} _SpfSystemProfile;

// Writes SYSPRO.XML into buffer (a null buffer with a size of 0 or less measures): 0 and *length;
// -30002 for bad arguments, also a buffer with a size of 0 or less; -30003 when a piece does not fit.
int spfSrlzSystemProfile(char *buffer, int size, _SpfSystemProfile *profile, int *length);

#ifdef __cplusplus
}
#endif
