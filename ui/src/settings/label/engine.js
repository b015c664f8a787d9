// The label engine: items and their data, paper and presets, built-in
// designs, layout and HTML, barcodes, the design store and printing.
export * from './barcode'
export * from './designStore'
export * from './html'
export * from './items'
export * from './paper'
export * from './printDialog'
export * from './raster'
export * from './templates'
export * from './xmlText'
