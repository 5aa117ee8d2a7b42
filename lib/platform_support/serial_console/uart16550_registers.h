// 16550-compatible UART register map, relative to its base.
#pragma once

#define UART16550_THR 0 // transmit holding register; divisor latch low byte with DLAB set
#define UART16550_IER 1 // interrupt enable; divisor latch high byte with DLAB set
#define UART16550_FCR 2
#define UART16550_LCR 3
#define UART16550_LSR 5

#define UART16550_LCR_DLAB 0x80u
#define UART16550_FCR_ENABLE_AND_CLEAR 0x07u
#define UART16550_LSR_TEMT 0x40u

// The divisor constant of this board's UART clock.
#define UART16550_DIVISOR_CLOCK 1846100u
#define UART16550_WAIT_LIMIT 500000u
