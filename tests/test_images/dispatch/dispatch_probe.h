// The dispatch test images: what each one depends on and what it installs.
//
//   DispatchProviderDxe   TRUE; installs DISPATCH_WIDGET_PROTOCOL_GUID
//   DispatchConsumerDxe   the widget protocol
//   DispatchNeverDxe      the IPMI transport AND (a protocol nobody installs OR NOT the widget protocol)
//   DispatchMalformedDxe  an unknown opcode
//   DispatchNoSectionDxe  no dependency section at all
//   DispatchBeforeDxe     BEFORE the provider's firmware file
//   DispatchAfterDxe      AFTER the provider's firmware file
#pragma once

#define DISPATCH_WIDGET_PROTOCOL_GUID \
  { 0x5e0c3a51, 0x1d2b, 0x4c7e, { 0x9a, 0x40, 0x6b, 0x21, 0x8f, 0x03, 0xd4, 0x77 } }
// A protocol nothing installs.
#define DISPATCH_NOBODY_PROTOCOL_GUID \
  { 0x0b7a2e90, 0x4c61, 0x4f3d, { 0x81, 0x5e, 0x2a, 0x9c, 0x70, 0x14, 0xee, 0x08 } }
#define DISPATCH_PROVIDER_FILE_GUID \
  { 0x3f9d1c24, 0x77a0, 0x4b95, { 0xa6, 0x13, 0x0e, 0x58, 0xc2, 0x9b, 0x41, 0x6d } }
