// HII configuration routing protocol: moves configuration strings between the setup browser and
// the drivers that own the storage.
#pragma once

#include "../hii.h"
#include "../system_table.h"

// Declares the table that carries settings as text between a caller and the drivers that own them.
// The extract and export members gather strings and the route member delivers one. The two block
// members convert between such a string and a raw buffer, so a driver that keeps its settings in
// one structure need not parse the text itself.
#define EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID \
  { 0x587e72d7, 0xcc50, 0x4f79, { 0x82, 0x09, 0xca, 0x29, 0x1f, 0xc1, 0xa1, 0x0f } }

struct EFI_HII_CONFIG_ROUTING_PROTOCOL;

// EFI_STRING is itself a pointer type, so CONST fixes the pointer and not the characters; Progress
// can therefore point into Request.
typedef EFI_STATUS(EFIAPI *EFI_HII_EXTRACT_CONFIG)(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                   CONST EFI_STRING Request, EFI_STRING *Progress,
                                                   EFI_STRING *Results);
typedef EFI_STATUS(EFIAPI *EFI_HII_EXPORT_CONFIG)(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, EFI_STRING *Results);
typedef EFI_STATUS(EFIAPI *EFI_HII_ROUTE_CONFIG)(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                 CONST EFI_STRING Configuration, EFI_STRING *Progress);
typedef EFI_STATUS(EFIAPI *EFI_HII_BLOCK_TO_CONFIG)(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                    CONST EFI_STRING ConfigRequest, CONST UINT8 *Block,
                                                    CONST UINTN BlockSize, EFI_STRING *Config,
                                                    EFI_STRING *Progress);
// BlockSize is a pointer here, unlike in the opposite conversion: it goes in as the size of Block
// and on success comes back as the highest index written, so filling bytes 0 to 9 gives 9, not 10.
// If Block is too small, it returns the size needed.
typedef EFI_STATUS(EFIAPI *EFI_HII_CONFIG_TO_BLOCK)(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                    CONST EFI_STRING ConfigResp, UINT8 *Block, UINTN *BlockSize,
                                                    EFI_STRING *Progress);
// AltCfgId is passed by pointer so that NULL, which asks for the current setting, differs from an
// identifier of 0.
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_ALT_CFG)(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                CONST EFI_STRING ConfigResp, CONST EFI_GUID *Guid,
                                                CONST EFI_STRING Name,
                                                CONST struct EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                                CONST UINT16 *AltCfgId, EFI_STRING *AltCfgResp);

struct EFI_HII_CONFIG_ROUTING_PROTOCOL {
  EFI_HII_EXTRACT_CONFIG ExtractConfig;
  EFI_HII_EXPORT_CONFIG ExportConfig;
  EFI_HII_ROUTE_CONFIG RouteConfig;
  EFI_HII_BLOCK_TO_CONFIG BlockToConfig;
  EFI_HII_CONFIG_TO_BLOCK ConfigToBlock;
  EFI_HII_GET_ALT_CFG GetAltConfig;
};
