// PL011 register map.
#pragma once

#define UARTDR 0x00
#define UARTECR 0x04
#define UARTFR 0x18
#define UARTIBRD 0x24
#define UARTFBRD 0x28
#define UARTLCR_H 0x2C
#define UARTCR 0x30

#define UARTFR_TXFF 0x20u
#define UARTFR_TXFE 0x80u

#define UARTLCR_H_PEN 0x02u
#define UARTLCR_H_EPS 0x04u
#define UARTLCR_H_STP2 0x08u
#define UARTLCR_H_FEN 0x10u
#define UARTLCR_H_WLEN_8 0x60u
#define UARTLCR_H_WLEN_7 0x40u
#define UARTLCR_H_WLEN_6 0x20u
#define UARTLCR_H_SPS 0x80u

#define UARTCR_UARTEN 0x001u
#define UARTCR_TXE 0x100u
#define UARTCR_RXE 0x200u

#define PL011_FIFO_DEPTH 32
// How many status reads a wait may take before the console gives up on it; a stuck UART
// then slows the boot down but never stops it.
#define PL011_WAIT_LIMIT 500000u
