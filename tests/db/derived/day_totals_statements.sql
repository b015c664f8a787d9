-- penjualan_harian_jual_tambah
CREATE TRIGGER IF NOT EXISTS penjualan_harian_jual_tambah AFTER INSERT ON penjualan WHEN NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan) BEGIN
INSERT INTO penjualan_harian (hari, tepi, jumlah_transaksi, total_item, total_harga, diskon, potongan_point, void_jumlah, void_total,
  hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)
  SELECT substr(NEW.created_at,1,10), CASE WHEN NEW.created_at < substr(NEW.created_at,1,10) || ' 00:00:00' THEN -1 WHEN NEW.created_at > substr(NEW.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, +(NEW.status != 'void'),
  +(CASE WHEN NEW.status != 'void' THEN NEW.total_item ELSE 0 END),
  +(CASE WHEN NEW.status != 'void' THEN NEW.total_harga ELSE 0 END),
  +(CASE WHEN NEW.status != 'void' THEN COALESCE(NEW.diskon,0) ELSE 0 END),
  +(CASE WHEN NEW.status != 'void' THEN COALESCE(NEW.potongan_point,0) ELSE 0 END),
  +(NEW.status = 'void'), +(CASE WHEN NEW.status = 'void' THEN NEW.total_harga ELSE 0 END),
  +(l.hb), +(l.hf), +(l.est), +(l.sub)
  FROM (SELECT COALESCE(SUM((CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER)) >> 32) * 4294967296 + SUM((CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER)) & 4294967295),0) AS hb,
  COALESCE(SUM((COALESCE(pd.hpp_fifo, CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER))) >> 32) * 4294967296 + SUM((COALESCE(pd.hpp_fifo, CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER))) & 4294967295),0) AS hf,
  COALESCE(SUM((pd.hpp_estimasi) >> 32) * 4294967296 + SUM((pd.hpp_estimasi) & 4294967295),0) AS est, COALESCE(SUM((pd.subtotal) >> 32) * 4294967296 + SUM((pd.subtotal) & 4294967295),0) AS sub FROM penjualan_detail pd WHERE pd.id_penjualan = NEW.id_penjualan AND NEW.status != 'void') l
  WHERE typeof(NEW.created_at) = 'text' AND NEW.status IS NOT NULL
  ON CONFLICT (hari, tepi) DO UPDATE SET
  jumlah_transaksi = jumlah_transaksi + excluded.jumlah_transaksi,
  total_item = total_item + excluded.total_item, total_harga = total_harga + excluded.total_harga,
  diskon = diskon + excluded.diskon, potongan_point = potongan_point + excluded.potongan_point,
  hpp_harga_beli = hpp_harga_beli + excluded.hpp_harga_beli, hpp_fifo = hpp_fifo + excluded.hpp_fifo,
  hpp_estimasi = hpp_estimasi + excluded.hpp_estimasi, subtotal = subtotal + excluded.subtotal,
  void_jumlah = void_jumlah + excluded.void_jumlah, void_total = void_total + excluded.void_total;
INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)
  SELECT substr(NEW.created_at,1,10), CASE WHEN NEW.created_at < substr(NEW.created_at,1,10) || ' 00:00:00' THEN -1 WHEN NEW.created_at > substr(NEW.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, pd.id_produk, pd.id_satuan, +(COUNT(*)), +(COALESCE(CAST(SUM(pd.jumlah) AS INTEGER), 0)),
  +(COALESCE(CAST(SUM(CASE WHEN pd.hpp_fifo IS NULL THEN pd.jumlah ELSE 0 END) AS INTEGER), 0))
  FROM penjualan_detail pd WHERE pd.id_penjualan = NEW.id_penjualan AND pd.harga_beli_copy IS NULL
  AND NEW.status != 'void' AND typeof(NEW.created_at) = 'text'
  GROUP BY pd.id_produk, pd.id_satuan
  ON CONFLICT (hari, tepi, id_produk, id_satuan) DO UPDATE SET baris = baris + excluded.baris,
  jumlah = jumlah + excluded.jumlah, jumlah_tanpa_fifo = jumlah_tanpa_fifo + excluded.jumlah_tanpa_fifo;
END;

-- penjualan_harian_jual_hapus
CREATE TRIGGER IF NOT EXISTS penjualan_harian_jual_hapus BEFORE DELETE ON penjualan WHEN NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan) BEGIN
INSERT INTO penjualan_harian (hari, tepi, jumlah_transaksi, total_item, total_harga, diskon, potongan_point, void_jumlah, void_total,
  hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)
  SELECT substr(OLD.created_at,1,10), CASE WHEN OLD.created_at < substr(OLD.created_at,1,10) || ' 00:00:00' THEN -1 WHEN OLD.created_at > substr(OLD.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, -(OLD.status != 'void'),
  -(CASE WHEN OLD.status != 'void' THEN OLD.total_item ELSE 0 END),
  -(CASE WHEN OLD.status != 'void' THEN OLD.total_harga ELSE 0 END),
  -(CASE WHEN OLD.status != 'void' THEN COALESCE(OLD.diskon,0) ELSE 0 END),
  -(CASE WHEN OLD.status != 'void' THEN COALESCE(OLD.potongan_point,0) ELSE 0 END),
  -(OLD.status = 'void'), -(CASE WHEN OLD.status = 'void' THEN OLD.total_harga ELSE 0 END),
  -(l.hb), -(l.hf), -(l.est), -(l.sub)
  FROM (SELECT COALESCE(SUM((CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER)) >> 32) * 4294967296 + SUM((CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER)) & 4294967295),0) AS hb,
  COALESCE(SUM((COALESCE(pd.hpp_fifo, CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER))) >> 32) * 4294967296 + SUM((COALESCE(pd.hpp_fifo, CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER))) & 4294967295),0) AS hf,
  COALESCE(SUM((pd.hpp_estimasi) >> 32) * 4294967296 + SUM((pd.hpp_estimasi) & 4294967295),0) AS est, COALESCE(SUM((pd.subtotal) >> 32) * 4294967296 + SUM((pd.subtotal) & 4294967295),0) AS sub FROM penjualan_detail pd WHERE pd.id_penjualan = OLD.id_penjualan AND OLD.status != 'void') l
  WHERE typeof(OLD.created_at) = 'text' AND OLD.status IS NOT NULL
  ON CONFLICT (hari, tepi) DO UPDATE SET
  jumlah_transaksi = jumlah_transaksi + excluded.jumlah_transaksi,
  total_item = total_item + excluded.total_item, total_harga = total_harga + excluded.total_harga,
  diskon = diskon + excluded.diskon, potongan_point = potongan_point + excluded.potongan_point,
  hpp_harga_beli = hpp_harga_beli + excluded.hpp_harga_beli, hpp_fifo = hpp_fifo + excluded.hpp_fifo,
  hpp_estimasi = hpp_estimasi + excluded.hpp_estimasi, subtotal = subtotal + excluded.subtotal,
  void_jumlah = void_jumlah + excluded.void_jumlah, void_total = void_total + excluded.void_total;
INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)
  SELECT substr(OLD.created_at,1,10), CASE WHEN OLD.created_at < substr(OLD.created_at,1,10) || ' 00:00:00' THEN -1 WHEN OLD.created_at > substr(OLD.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, pd.id_produk, pd.id_satuan, -(COUNT(*)), -(COALESCE(CAST(SUM(pd.jumlah) AS INTEGER), 0)),
  -(COALESCE(CAST(SUM(CASE WHEN pd.hpp_fifo IS NULL THEN pd.jumlah ELSE 0 END) AS INTEGER), 0))
  FROM penjualan_detail pd WHERE pd.id_penjualan = OLD.id_penjualan AND pd.harga_beli_copy IS NULL
  AND OLD.status != 'void' AND typeof(OLD.created_at) = 'text'
  GROUP BY pd.id_produk, pd.id_satuan
  ON CONFLICT (hari, tepi, id_produk, id_satuan) DO UPDATE SET baris = baris + excluded.baris,
  jumlah = jumlah + excluded.jumlah, jumlah_tanpa_fifo = jumlah_tanpa_fifo + excluded.jumlah_tanpa_fifo;
DELETE FROM penjualan_harian WHERE jumlah_transaksi = 0 AND void_jumlah = 0
  AND hari = substr(OLD.created_at,1,10) AND tepi = (CASE WHEN OLD.created_at < substr(OLD.created_at,1,10) || ' 00:00:00' THEN -1 WHEN OLD.created_at > substr(OLD.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END);
DELETE FROM penjualan_harian_harga WHERE baris = 0 AND hari = substr(OLD.created_at,1,10) AND tepi = (CASE WHEN OLD.created_at < substr(OLD.created_at,1,10) || ' 00:00:00' THEN -1 WHEN OLD.created_at > substr(OLD.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END);
END;

-- penjualan_harian_jual_ubah
CREATE TRIGGER IF NOT EXISTS penjualan_harian_jual_ubah AFTER UPDATE OF id_penjualan, created_at, status, total_item, total_harga, diskon, potongan_point ON penjualan WHEN NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan) BEGIN
INSERT INTO penjualan_harian (hari, tepi, jumlah_transaksi, total_item, total_harga, diskon, potongan_point, void_jumlah, void_total,
  hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)
  SELECT substr(OLD.created_at,1,10), CASE WHEN OLD.created_at < substr(OLD.created_at,1,10) || ' 00:00:00' THEN -1 WHEN OLD.created_at > substr(OLD.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, -(OLD.status != 'void'),
  -(CASE WHEN OLD.status != 'void' THEN OLD.total_item ELSE 0 END),
  -(CASE WHEN OLD.status != 'void' THEN OLD.total_harga ELSE 0 END),
  -(CASE WHEN OLD.status != 'void' THEN COALESCE(OLD.diskon,0) ELSE 0 END),
  -(CASE WHEN OLD.status != 'void' THEN COALESCE(OLD.potongan_point,0) ELSE 0 END),
  -(OLD.status = 'void'), -(CASE WHEN OLD.status = 'void' THEN OLD.total_harga ELSE 0 END),
  -(l.hb), -(l.hf), -(l.est), -(l.sub)
  FROM (SELECT COALESCE(SUM((CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER)) >> 32) * 4294967296 + SUM((CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER)) & 4294967295),0) AS hb,
  COALESCE(SUM((COALESCE(pd.hpp_fifo, CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER))) >> 32) * 4294967296 + SUM((COALESCE(pd.hpp_fifo, CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER))) & 4294967295),0) AS hf,
  COALESCE(SUM((pd.hpp_estimasi) >> 32) * 4294967296 + SUM((pd.hpp_estimasi) & 4294967295),0) AS est, COALESCE(SUM((pd.subtotal) >> 32) * 4294967296 + SUM((pd.subtotal) & 4294967295),0) AS sub FROM penjualan_detail pd WHERE pd.id_penjualan = OLD.id_penjualan AND OLD.status != 'void') l
  WHERE typeof(OLD.created_at) = 'text' AND OLD.status IS NOT NULL
  ON CONFLICT (hari, tepi) DO UPDATE SET
  jumlah_transaksi = jumlah_transaksi + excluded.jumlah_transaksi,
  total_item = total_item + excluded.total_item, total_harga = total_harga + excluded.total_harga,
  diskon = diskon + excluded.diskon, potongan_point = potongan_point + excluded.potongan_point,
  hpp_harga_beli = hpp_harga_beli + excluded.hpp_harga_beli, hpp_fifo = hpp_fifo + excluded.hpp_fifo,
  hpp_estimasi = hpp_estimasi + excluded.hpp_estimasi, subtotal = subtotal + excluded.subtotal,
  void_jumlah = void_jumlah + excluded.void_jumlah, void_total = void_total + excluded.void_total;
INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)
  SELECT substr(OLD.created_at,1,10), CASE WHEN OLD.created_at < substr(OLD.created_at,1,10) || ' 00:00:00' THEN -1 WHEN OLD.created_at > substr(OLD.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, pd.id_produk, pd.id_satuan, -(COUNT(*)), -(COALESCE(CAST(SUM(pd.jumlah) AS INTEGER), 0)),
  -(COALESCE(CAST(SUM(CASE WHEN pd.hpp_fifo IS NULL THEN pd.jumlah ELSE 0 END) AS INTEGER), 0))
  FROM penjualan_detail pd WHERE pd.id_penjualan = OLD.id_penjualan AND pd.harga_beli_copy IS NULL
  AND OLD.status != 'void' AND typeof(OLD.created_at) = 'text'
  GROUP BY pd.id_produk, pd.id_satuan
  ON CONFLICT (hari, tepi, id_produk, id_satuan) DO UPDATE SET baris = baris + excluded.baris,
  jumlah = jumlah + excluded.jumlah, jumlah_tanpa_fifo = jumlah_tanpa_fifo + excluded.jumlah_tanpa_fifo;
DELETE FROM penjualan_harian WHERE jumlah_transaksi = 0 AND void_jumlah = 0
  AND hari = substr(OLD.created_at,1,10) AND tepi = (CASE WHEN OLD.created_at < substr(OLD.created_at,1,10) || ' 00:00:00' THEN -1 WHEN OLD.created_at > substr(OLD.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END);
DELETE FROM penjualan_harian_harga WHERE baris = 0 AND hari = substr(OLD.created_at,1,10) AND tepi = (CASE WHEN OLD.created_at < substr(OLD.created_at,1,10) || ' 00:00:00' THEN -1 WHEN OLD.created_at > substr(OLD.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END);
INSERT INTO penjualan_harian (hari, tepi, jumlah_transaksi, total_item, total_harga, diskon, potongan_point, void_jumlah, void_total,
  hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)
  SELECT substr(NEW.created_at,1,10), CASE WHEN NEW.created_at < substr(NEW.created_at,1,10) || ' 00:00:00' THEN -1 WHEN NEW.created_at > substr(NEW.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, +(NEW.status != 'void'),
  +(CASE WHEN NEW.status != 'void' THEN NEW.total_item ELSE 0 END),
  +(CASE WHEN NEW.status != 'void' THEN NEW.total_harga ELSE 0 END),
  +(CASE WHEN NEW.status != 'void' THEN COALESCE(NEW.diskon,0) ELSE 0 END),
  +(CASE WHEN NEW.status != 'void' THEN COALESCE(NEW.potongan_point,0) ELSE 0 END),
  +(NEW.status = 'void'), +(CASE WHEN NEW.status = 'void' THEN NEW.total_harga ELSE 0 END),
  +(l.hb), +(l.hf), +(l.est), +(l.sub)
  FROM (SELECT COALESCE(SUM((CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER)) >> 32) * 4294967296 + SUM((CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER)) & 4294967295),0) AS hb,
  COALESCE(SUM((COALESCE(pd.hpp_fifo, CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER))) >> 32) * 4294967296 + SUM((COALESCE(pd.hpp_fifo, CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER))) & 4294967295),0) AS hf,
  COALESCE(SUM((pd.hpp_estimasi) >> 32) * 4294967296 + SUM((pd.hpp_estimasi) & 4294967295),0) AS est, COALESCE(SUM((pd.subtotal) >> 32) * 4294967296 + SUM((pd.subtotal) & 4294967295),0) AS sub FROM penjualan_detail pd WHERE pd.id_penjualan = NEW.id_penjualan AND NEW.status != 'void') l
  WHERE typeof(NEW.created_at) = 'text' AND NEW.status IS NOT NULL
  ON CONFLICT (hari, tepi) DO UPDATE SET
  jumlah_transaksi = jumlah_transaksi + excluded.jumlah_transaksi,
  total_item = total_item + excluded.total_item, total_harga = total_harga + excluded.total_harga,
  diskon = diskon + excluded.diskon, potongan_point = potongan_point + excluded.potongan_point,
  hpp_harga_beli = hpp_harga_beli + excluded.hpp_harga_beli, hpp_fifo = hpp_fifo + excluded.hpp_fifo,
  hpp_estimasi = hpp_estimasi + excluded.hpp_estimasi, subtotal = subtotal + excluded.subtotal,
  void_jumlah = void_jumlah + excluded.void_jumlah, void_total = void_total + excluded.void_total;
INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)
  SELECT substr(NEW.created_at,1,10), CASE WHEN NEW.created_at < substr(NEW.created_at,1,10) || ' 00:00:00' THEN -1 WHEN NEW.created_at > substr(NEW.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, pd.id_produk, pd.id_satuan, +(COUNT(*)), +(COALESCE(CAST(SUM(pd.jumlah) AS INTEGER), 0)),
  +(COALESCE(CAST(SUM(CASE WHEN pd.hpp_fifo IS NULL THEN pd.jumlah ELSE 0 END) AS INTEGER), 0))
  FROM penjualan_detail pd WHERE pd.id_penjualan = NEW.id_penjualan AND pd.harga_beli_copy IS NULL
  AND NEW.status != 'void' AND typeof(NEW.created_at) = 'text'
  GROUP BY pd.id_produk, pd.id_satuan
  ON CONFLICT (hari, tepi, id_produk, id_satuan) DO UPDATE SET baris = baris + excluded.baris,
  jumlah = jumlah + excluded.jumlah, jumlah_tanpa_fifo = jumlah_tanpa_fifo + excluded.jumlah_tanpa_fifo;
END;

-- penjualan_harian_baris_tambah
CREATE TRIGGER IF NOT EXISTS penjualan_harian_baris_tambah AFTER INSERT ON penjualan_detail WHEN NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan) BEGIN
INSERT INTO penjualan_harian (hari, tepi, hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)
  SELECT substr(pj.created_at,1,10), CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, +(COALESCE(CAST((NEW.jumlah) * (NEW.harga_beli_copy) AS INTEGER),0)),
  +(COALESCE(NEW.hpp_fifo, CAST((NEW.jumlah) * (NEW.harga_beli_copy) AS INTEGER), 0)),
  +(COALESCE(NEW.hpp_estimasi,0)), +(COALESCE(NEW.subtotal,0))
  FROM penjualan pj WHERE pj.id_penjualan = NEW.id_penjualan AND pj.status != 'void'
  AND typeof(pj.created_at) = 'text'
  ON CONFLICT (hari, tepi) DO UPDATE SET
  jumlah_transaksi = jumlah_transaksi + excluded.jumlah_transaksi,
  total_item = total_item + excluded.total_item, total_harga = total_harga + excluded.total_harga,
  diskon = diskon + excluded.diskon, potongan_point = potongan_point + excluded.potongan_point,
  hpp_harga_beli = hpp_harga_beli + excluded.hpp_harga_beli, hpp_fifo = hpp_fifo + excluded.hpp_fifo,
  hpp_estimasi = hpp_estimasi + excluded.hpp_estimasi, subtotal = subtotal + excluded.subtotal,
  void_jumlah = void_jumlah + excluded.void_jumlah, void_total = void_total + excluded.void_total;
INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)
  SELECT substr(pj.created_at,1,10), CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, NEW.id_produk, NEW.id_satuan, 1, +(NEW.jumlah),
  +(CASE WHEN NEW.hpp_fifo IS NULL THEN NEW.jumlah ELSE 0 END)
  FROM penjualan pj WHERE pj.id_penjualan = NEW.id_penjualan AND pj.status != 'void'
  AND typeof(pj.created_at) = 'text' AND NEW.harga_beli_copy IS NULL
  ON CONFLICT (hari, tepi, id_produk, id_satuan) DO UPDATE SET baris = baris + excluded.baris,
  jumlah = jumlah + excluded.jumlah, jumlah_tanpa_fifo = jumlah_tanpa_fifo + excluded.jumlah_tanpa_fifo;
END;

-- penjualan_harian_baris_hapus
CREATE TRIGGER IF NOT EXISTS penjualan_harian_baris_hapus AFTER DELETE ON penjualan_detail WHEN NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan) BEGIN
INSERT INTO penjualan_harian (hari, tepi, hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)
  SELECT substr(pj.created_at,1,10), CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, -(COALESCE(CAST((OLD.jumlah) * (OLD.harga_beli_copy) AS INTEGER),0)),
  -(COALESCE(OLD.hpp_fifo, CAST((OLD.jumlah) * (OLD.harga_beli_copy) AS INTEGER), 0)),
  -(COALESCE(OLD.hpp_estimasi,0)), -(COALESCE(OLD.subtotal,0))
  FROM penjualan pj WHERE pj.id_penjualan = OLD.id_penjualan AND pj.status != 'void'
  AND typeof(pj.created_at) = 'text'
  ON CONFLICT (hari, tepi) DO UPDATE SET
  jumlah_transaksi = jumlah_transaksi + excluded.jumlah_transaksi,
  total_item = total_item + excluded.total_item, total_harga = total_harga + excluded.total_harga,
  diskon = diskon + excluded.diskon, potongan_point = potongan_point + excluded.potongan_point,
  hpp_harga_beli = hpp_harga_beli + excluded.hpp_harga_beli, hpp_fifo = hpp_fifo + excluded.hpp_fifo,
  hpp_estimasi = hpp_estimasi + excluded.hpp_estimasi, subtotal = subtotal + excluded.subtotal,
  void_jumlah = void_jumlah + excluded.void_jumlah, void_total = void_total + excluded.void_total;
INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)
  SELECT substr(pj.created_at,1,10), CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, OLD.id_produk, OLD.id_satuan, -1, -(OLD.jumlah),
  -(CASE WHEN OLD.hpp_fifo IS NULL THEN OLD.jumlah ELSE 0 END)
  FROM penjualan pj WHERE pj.id_penjualan = OLD.id_penjualan AND pj.status != 'void'
  AND typeof(pj.created_at) = 'text' AND OLD.harga_beli_copy IS NULL
  ON CONFLICT (hari, tepi, id_produk, id_satuan) DO UPDATE SET baris = baris + excluded.baris,
  jumlah = jumlah + excluded.jumlah, jumlah_tanpa_fifo = jumlah_tanpa_fifo + excluded.jumlah_tanpa_fifo;
DELETE FROM penjualan_harian_harga WHERE baris = 0 AND id_produk IS OLD.id_produk AND id_satuan IS OLD.id_satuan
  AND hari = (SELECT substr(pj.created_at,1,10) FROM penjualan pj WHERE pj.id_penjualan = OLD.id_penjualan)
  AND tepi = (SELECT CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END FROM penjualan pj WHERE pj.id_penjualan = OLD.id_penjualan);
END;

-- penjualan_harian_baris_ubah
CREATE TRIGGER IF NOT EXISTS penjualan_harian_baris_ubah AFTER UPDATE OF id_penjualan, id_produk, id_satuan, jumlah, subtotal, harga_beli_copy, hpp_fifo, hpp_estimasi ON penjualan_detail WHEN NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan) BEGIN
INSERT INTO penjualan_harian (hari, tepi, hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)
  SELECT substr(pj.created_at,1,10), CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, -(COALESCE(CAST((OLD.jumlah) * (OLD.harga_beli_copy) AS INTEGER),0)),
  -(COALESCE(OLD.hpp_fifo, CAST((OLD.jumlah) * (OLD.harga_beli_copy) AS INTEGER), 0)),
  -(COALESCE(OLD.hpp_estimasi,0)), -(COALESCE(OLD.subtotal,0))
  FROM penjualan pj WHERE pj.id_penjualan = OLD.id_penjualan AND pj.status != 'void'
  AND typeof(pj.created_at) = 'text'
  ON CONFLICT (hari, tepi) DO UPDATE SET
  jumlah_transaksi = jumlah_transaksi + excluded.jumlah_transaksi,
  total_item = total_item + excluded.total_item, total_harga = total_harga + excluded.total_harga,
  diskon = diskon + excluded.diskon, potongan_point = potongan_point + excluded.potongan_point,
  hpp_harga_beli = hpp_harga_beli + excluded.hpp_harga_beli, hpp_fifo = hpp_fifo + excluded.hpp_fifo,
  hpp_estimasi = hpp_estimasi + excluded.hpp_estimasi, subtotal = subtotal + excluded.subtotal,
  void_jumlah = void_jumlah + excluded.void_jumlah, void_total = void_total + excluded.void_total;
INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)
  SELECT substr(pj.created_at,1,10), CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, OLD.id_produk, OLD.id_satuan, -1, -(OLD.jumlah),
  -(CASE WHEN OLD.hpp_fifo IS NULL THEN OLD.jumlah ELSE 0 END)
  FROM penjualan pj WHERE pj.id_penjualan = OLD.id_penjualan AND pj.status != 'void'
  AND typeof(pj.created_at) = 'text' AND OLD.harga_beli_copy IS NULL
  ON CONFLICT (hari, tepi, id_produk, id_satuan) DO UPDATE SET baris = baris + excluded.baris,
  jumlah = jumlah + excluded.jumlah, jumlah_tanpa_fifo = jumlah_tanpa_fifo + excluded.jumlah_tanpa_fifo;
DELETE FROM penjualan_harian_harga WHERE baris = 0 AND id_produk IS OLD.id_produk AND id_satuan IS OLD.id_satuan
  AND hari = (SELECT substr(pj.created_at,1,10) FROM penjualan pj WHERE pj.id_penjualan = OLD.id_penjualan)
  AND tepi = (SELECT CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END FROM penjualan pj WHERE pj.id_penjualan = OLD.id_penjualan);
INSERT INTO penjualan_harian (hari, tepi, hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)
  SELECT substr(pj.created_at,1,10), CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, +(COALESCE(CAST((NEW.jumlah) * (NEW.harga_beli_copy) AS INTEGER),0)),
  +(COALESCE(NEW.hpp_fifo, CAST((NEW.jumlah) * (NEW.harga_beli_copy) AS INTEGER), 0)),
  +(COALESCE(NEW.hpp_estimasi,0)), +(COALESCE(NEW.subtotal,0))
  FROM penjualan pj WHERE pj.id_penjualan = NEW.id_penjualan AND pj.status != 'void'
  AND typeof(pj.created_at) = 'text'
  ON CONFLICT (hari, tepi) DO UPDATE SET
  jumlah_transaksi = jumlah_transaksi + excluded.jumlah_transaksi,
  total_item = total_item + excluded.total_item, total_harga = total_harga + excluded.total_harga,
  diskon = diskon + excluded.diskon, potongan_point = potongan_point + excluded.potongan_point,
  hpp_harga_beli = hpp_harga_beli + excluded.hpp_harga_beli, hpp_fifo = hpp_fifo + excluded.hpp_fifo,
  hpp_estimasi = hpp_estimasi + excluded.hpp_estimasi, subtotal = subtotal + excluded.subtotal,
  void_jumlah = void_jumlah + excluded.void_jumlah, void_total = void_total + excluded.void_total;
INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)
  SELECT substr(pj.created_at,1,10), CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, NEW.id_produk, NEW.id_satuan, 1, +(NEW.jumlah),
  +(CASE WHEN NEW.hpp_fifo IS NULL THEN NEW.jumlah ELSE 0 END)
  FROM penjualan pj WHERE pj.id_penjualan = NEW.id_penjualan AND pj.status != 'void'
  AND typeof(pj.created_at) = 'text' AND NEW.harga_beli_copy IS NULL
  ON CONFLICT (hari, tepi, id_produk, id_satuan) DO UPDATE SET baris = baris + excluded.baris,
  jumlah = jumlah + excluded.jumlah, jumlah_tanpa_fifo = jumlah_tanpa_fifo + excluded.jumlah_tanpa_fifo;
END;

-- recount: sales
INSERT INTO penjualan_harian (hari, tepi, jumlah_transaksi, total_item, total_harga, diskon, potongan_point, void_jumlah, void_total,
  hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)
  SELECT substr(pj.created_at,1,10), CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, COALESCE(CAST(SUM(pj.status != 'void') AS INTEGER), 0), COALESCE(SUM((CASE WHEN pj.status != 'void' THEN pj.total_item END) >> 32) * 4294967296 + SUM((CASE WHEN pj.status != 'void' THEN pj.total_item END) & 4294967295),0), COALESCE(SUM((CASE WHEN pj.status != 'void' THEN pj.total_harga END) >> 32) * 4294967296 + SUM((CASE WHEN pj.status != 'void' THEN pj.total_harga END) & 4294967295),0), COALESCE(SUM((CASE WHEN pj.status != 'void' THEN pj.diskon END) >> 32) * 4294967296 + SUM((CASE WHEN pj.status != 'void' THEN pj.diskon END) & 4294967295),0), COALESCE(SUM((CASE WHEN pj.status != 'void' THEN pj.potongan_point END) >> 32) * 4294967296 + SUM((CASE WHEN pj.status != 'void' THEN pj.potongan_point END) & 4294967295),0),
  COALESCE(CAST(SUM(pj.status = 'void') AS INTEGER), 0), COALESCE(SUM((CASE WHEN pj.status = 'void' THEN pj.total_harga END) >> 32) * 4294967296 + SUM((CASE WHEN pj.status = 'void' THEN pj.total_harga END) & 4294967295),0),
  0, 0, 0, 0
  FROM penjualan pj WHERE typeof(pj.created_at) = 'text' AND pj.status IS NOT NULL GROUP BY 1, 2

-- recount: lines
INSERT INTO penjualan_harian (hari, tepi, hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)
  SELECT substr(pj.created_at,1,10), CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, COALESCE(SUM((CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER)) >> 32) * 4294967296 + SUM((CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER)) & 4294967295),0) AS hb, COALESCE(SUM((COALESCE(pd.hpp_fifo, CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER))) >> 32) * 4294967296 + SUM((COALESCE(pd.hpp_fifo, CAST((pd.jumlah) * (pd.harga_beli_copy) AS INTEGER))) & 4294967295),0) AS hf, COALESCE(SUM((pd.hpp_estimasi) >> 32) * 4294967296 + SUM((pd.hpp_estimasi) & 4294967295),0) AS est, COALESCE(SUM((pd.subtotal) >> 32) * 4294967296 + SUM((pd.subtotal) & 4294967295),0) AS sub
  FROM penjualan pj CROSS JOIN penjualan_detail pd ON pd.id_penjualan = pj.id_penjualan
  WHERE pj.status != 'void' AND typeof(pj.created_at) = 'text' GROUP BY 1, 2
  ON CONFLICT (hari, tepi) DO UPDATE SET
  jumlah_transaksi = jumlah_transaksi + excluded.jumlah_transaksi,
  total_item = total_item + excluded.total_item, total_harga = total_harga + excluded.total_harga,
  diskon = diskon + excluded.diskon, potongan_point = potongan_point + excluded.potongan_point,
  hpp_harga_beli = hpp_harga_beli + excluded.hpp_harga_beli, hpp_fifo = hpp_fifo + excluded.hpp_fifo,
  hpp_estimasi = hpp_estimasi + excluded.hpp_estimasi, subtotal = subtotal + excluded.subtotal,
  void_jumlah = void_jumlah + excluded.void_jumlah, void_total = void_total + excluded.void_total

-- recount: unit quantities
INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)
  SELECT substr(pj.created_at,1,10), CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END, pd.id_produk, pd.id_satuan, COUNT(*), COALESCE(CAST(SUM(pd.jumlah) AS INTEGER), 0),
  COALESCE(CAST(SUM(CASE WHEN pd.hpp_fifo IS NULL THEN pd.jumlah ELSE 0 END) AS INTEGER), 0)
  FROM penjualan pj CROSS JOIN penjualan_detail pd ON pd.id_penjualan = pj.id_penjualan
  WHERE pj.status != 'void' AND typeof(pj.created_at) = 'text' AND pd.harga_beli_copy IS NULL
  GROUP BY 1, 2, 3, 4

-- recount: hold past bound
INSERT INTO penjualan_harian_tahan_hari (hari, tepi) SELECT h.hari, h.tepi FROM penjualan_harian h WHERE NOT (typeof(h.hpp_harga_beli) = 'integer' AND h.hpp_harga_beli BETWEEN -?1 AND ?1 AND
  typeof(h.hpp_fifo) = 'integer' AND h.hpp_fifo BETWEEN -?1 AND ?1 AND
  typeof(h.hpp_estimasi) = 'integer' AND h.hpp_estimasi BETWEEN -?1 AND ?1 AND
  typeof(h.subtotal) = 'integer' AND h.subtotal BETWEEN -?1 AND ?1 AND
  typeof(h.total_harga) = 'integer' AND h.total_harga BETWEEN -?1 AND ?1 AND
  typeof(h.diskon) = 'integer' AND h.diskon BETWEEN -?1 AND ?1 AND
  typeof(h.potongan_point) = 'integer' AND h.potongan_point BETWEEN -?1 AND ?1 AND
  typeof(h.void_total) = 'integer' AND h.void_total BETWEEN -?1 AND ?1 AND
  typeof(h.jumlah_transaksi) = 'integer' AND
  typeof(h.total_item) = 'integer' AND
  typeof(h.void_jumlah) = 'integer')

-- any day past bound
SELECT EXISTS (SELECT 1 FROM penjualan_harian h WHERE NOT (typeof(h.hpp_harga_beli) = 'integer' AND h.hpp_harga_beli BETWEEN -?1 AND ?1 AND
  typeof(h.hpp_fifo) = 'integer' AND h.hpp_fifo BETWEEN -?1 AND ?1 AND
  typeof(h.hpp_estimasi) = 'integer' AND h.hpp_estimasi BETWEEN -?1 AND ?1 AND
  typeof(h.subtotal) = 'integer' AND h.subtotal BETWEEN -?1 AND ?1 AND
  typeof(h.total_harga) = 'integer' AND h.total_harga BETWEEN -?1 AND ?1 AND
  typeof(h.diskon) = 'integer' AND h.diskon BETWEEN -?1 AND ?1 AND
  typeof(h.potongan_point) = 'integer' AND h.potongan_point BETWEEN -?1 AND ?1 AND
  typeof(h.void_total) = 'integer' AND h.void_total BETWEEN -?1 AND ?1 AND
  typeof(h.jumlah_transaksi) = 'integer' AND
  typeof(h.total_item) = 'integer' AND
  typeof(h.void_jumlah) = 'integer') AND NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan_hari t WHERE t.hari = h.hari AND t.tepi = h.tepi))

-- sale's day past bound: lines
SELECT EXISTS (SELECT 1 FROM penjualan pj CROSS JOIN penjualan_harian h
  ON h.hari = substr(pj.created_at,1,10) AND h.tepi = (CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END)
  WHERE pj.id_penjualan = ?1 AND typeof(pj.created_at) = 'text' AND NOT (typeof(h.hpp_harga_beli) = 'integer' AND h.hpp_harga_beli BETWEEN -?2 AND ?2 AND
  typeof(h.hpp_fifo) = 'integer' AND h.hpp_fifo BETWEEN -?2 AND ?2 AND
  typeof(h.hpp_estimasi) = 'integer' AND h.hpp_estimasi BETWEEN -?2 AND ?2 AND
  typeof(h.subtotal) = 'integer' AND h.subtotal BETWEEN -?2 AND ?2))

-- sale's day past bound: all
SELECT EXISTS (SELECT 1 FROM penjualan pj CROSS JOIN penjualan_harian h
  ON h.hari = substr(pj.created_at,1,10) AND h.tepi = (CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END)
  WHERE pj.id_penjualan = ?1 AND typeof(pj.created_at) = 'text' AND NOT (typeof(h.hpp_harga_beli) = 'integer' AND h.hpp_harga_beli BETWEEN -?2 AND ?2 AND
  typeof(h.hpp_fifo) = 'integer' AND h.hpp_fifo BETWEEN -?2 AND ?2 AND
  typeof(h.hpp_estimasi) = 'integer' AND h.hpp_estimasi BETWEEN -?2 AND ?2 AND
  typeof(h.subtotal) = 'integer' AND h.subtotal BETWEEN -?2 AND ?2 AND
  typeof(h.total_harga) = 'integer' AND h.total_harga BETWEEN -?2 AND ?2 AND
  typeof(h.diskon) = 'integer' AND h.diskon BETWEEN -?2 AND ?2 AND
  typeof(h.potongan_point) = 'integer' AND h.potongan_point BETWEEN -?2 AND ?2 AND
  typeof(h.void_total) = 'integer' AND h.void_total BETWEEN -?2 AND ?2 AND
  typeof(h.jumlah_transaksi) = 'integer' AND
  typeof(h.total_item) = 'integer' AND
  typeof(h.void_jumlah) = 'integer'))

-- held between
SELECT EXISTS (SELECT 1 FROM penjualan_harian_tahan) OR EXISTS (SELECT 1 FROM penjualan_harian_tahan_hari h WHERE h.hari >= ?1 AND h.hari <= ?2 AND NOT (h.tepi = -1 AND h.hari = ?1) AND NOT (h.tepi = 1 AND h.hari = ?2))

-- sale costs before
SELECT NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan) AND NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan_hari h WHERE h.hari < ?1) AND NOT EXISTS (SELECT 1 FROM penjualan_detail INDEXED BY penjualan_harian_baris_ganjil WHERE typeof(jumlah) <> 'integer' OR jumlah < 0 OR typeof(harga_beli_copy) NOT IN ('integer','null') OR harga_beli_copy < 0 OR typeof(hpp_fifo) NOT IN ('integer','null') OR hpp_fifo < 0) AND NOT EXISTS (SELECT 1 FROM data_produk_satuan INDEXED BY penjualan_harian_harga_ganjil WHERE CAST(COALESCE(harga_beli, 0) AS INTEGER) < 0) AND NOT EXISTS (SELECT 1 FROM penjualan INDEXED BY penjualan_harian_status_ganjil WHERE status IS NOT 'selesai' AND status IS NOT 'void')

-- sale totals before
SELECT NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan) AND NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan_hari h WHERE h.hari < ?1) AND NOT EXISTS (SELECT 1 FROM penjualan INDEXED BY penjualan_harian_status_ganjil WHERE status IS NOT 'selesai' AND status IS NOT 'void') AND NOT EXISTS (SELECT 1 FROM penjualan INDEXED BY penjualan_harian_total_ganjil WHERE status = 'selesai' AND (typeof(total_harga) <> 'integer' OR total_harga < 0))

-- bounded
SELECT NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan) AND NOT EXISTS (SELECT 1 FROM penjualan pj CROSS JOIN penjualan_harian_tahan_hari t ON t.hari = substr(pj.created_at,1,10) AND t.tepi = (CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END) WHERE pj.id_penjualan = ?1 AND typeof(pj.created_at) = 'text')

-- hold sale's day
INSERT OR IGNORE INTO penjualan_harian_tahan_hari (hari, tepi) SELECT substr(pj.created_at,1,10), CASE WHEN pj.created_at < substr(pj.created_at,1,10) || ' 00:00:00' THEN -1 WHEN pj.created_at > substr(pj.created_at,1,10) || ' 23:59:59' THEN 1 ELSE 0 END FROM penjualan pj WHERE pj.id_penjualan = ?1 AND typeof(pj.created_at) = 'text'

-- report summary: sales, harga beli
SELECT COALESCE(CAST(SUM(h.jumlah_transaksi) AS INTEGER), 0), COALESCE(CAST(SUM(h.total_item) AS INTEGER), 0), COALESCE(SUM((h.total_harga) >> 32), 0), COALESCE(SUM((h.total_harga) & 4294967295), 0),
      COALESCE(SUM((h.diskon) >> 32), 0), COALESCE(SUM((h.diskon) & 4294967295), 0), COALESCE(SUM((h.potongan_point) >> 32), 0), COALESCE(SUM((h.potongan_point) & 4294967295), 0)
      FROM penjualan_harian h WHERE h.hari >= ?1 AND h.hari <= ?2 AND NOT (h.tepi = -1 AND h.hari = ?1) AND NOT (h.tepi = 1 AND h.hari = ?2)

-- report summary: lines, harga beli
SELECT d.*, u.* FROM (SELECT COALESCE(SUM((h.hpp_harga_beli) >> 32), 0), COALESCE(SUM((h.hpp_harga_beli) & 4294967295), 0),
      COALESCE(CAST(SUM(h.hpp_estimasi) AS INTEGER), 0), COALESCE(SUM((h.subtotal) >> 32), 0), COALESCE(SUM((h.subtotal) & 4294967295), 0)
      FROM penjualan_harian h WHERE h.hari >= ?1 AND h.hari <= ?2 AND NOT (h.tepi = -1 AND h.hari = ?1) AND NOT (h.tepi = 1 AND h.hari = ?2)) d
      CROSS JOIN (SELECT COALESCE(SUM((CASE WHEN x.jumlah = 0 THEN 0 ELSE CAST((x.jumlah) * (COALESCE((SELECT
      CAST(COALESCE(ps.harga_beli, 0) AS INTEGER) FROM data_produk_satuan ps
      WHERE ps.id_produk = x.id_produk AND ps.id_satuan = x.id_satuan LIMIT 1), 0)) AS INTEGER) END) >> 32), 0), COALESCE(SUM((CASE WHEN x.jumlah = 0 THEN 0 ELSE CAST((x.jumlah) * (COALESCE((SELECT
      CAST(COALESCE(ps.harga_beli, 0) AS INTEGER) FROM data_produk_satuan ps
      WHERE ps.id_produk = x.id_produk AND ps.id_satuan = x.id_satuan LIMIT 1), 0)) AS INTEGER) END) & 4294967295), 0)
      FROM penjualan_harian_harga x WHERE x.hari >= ?1 AND x.hari <= ?2 AND NOT (x.tepi = -1 AND x.hari = ?1) AND NOT (x.tepi = 1 AND x.hari = ?2)) u

-- report summary: voids, harga beli
SELECT COALESCE(CAST(SUM(h.void_jumlah) AS INTEGER), 0), COALESCE(SUM((h.void_total) >> 32), 0), COALESCE(SUM((h.void_total) & 4294967295), 0) FROM penjualan_harian h WHERE h.hari >= ?1 AND h.hari <= ?2 AND NOT (h.tepi = -1 AND h.hari = ?1) AND NOT (h.tepi = 1 AND h.hari = ?2)

-- report summary: sales, fifo
SELECT COALESCE(CAST(SUM(h.jumlah_transaksi) AS INTEGER), 0), COALESCE(CAST(SUM(h.total_item) AS INTEGER), 0), COALESCE(SUM((h.total_harga) >> 32), 0), COALESCE(SUM((h.total_harga) & 4294967295), 0),
      COALESCE(SUM((h.diskon) >> 32), 0), COALESCE(SUM((h.diskon) & 4294967295), 0), COALESCE(SUM((h.potongan_point) >> 32), 0), COALESCE(SUM((h.potongan_point) & 4294967295), 0)
      FROM penjualan_harian h WHERE h.hari >= ?1 AND h.hari <= ?2 AND NOT (h.tepi = -1 AND h.hari = ?1) AND NOT (h.tepi = 1 AND h.hari = ?2)

-- report summary: lines, fifo
SELECT d.*, u.* FROM (SELECT COALESCE(SUM((h.hpp_fifo) >> 32), 0), COALESCE(SUM((h.hpp_fifo) & 4294967295), 0),
      COALESCE(CAST(SUM(h.hpp_estimasi) AS INTEGER), 0), COALESCE(SUM((h.subtotal) >> 32), 0), COALESCE(SUM((h.subtotal) & 4294967295), 0)
      FROM penjualan_harian h WHERE h.hari >= ?1 AND h.hari <= ?2 AND NOT (h.tepi = -1 AND h.hari = ?1) AND NOT (h.tepi = 1 AND h.hari = ?2)) d
      CROSS JOIN (SELECT COALESCE(SUM((CASE WHEN x.jumlah_tanpa_fifo = 0 THEN 0 ELSE CAST((x.jumlah_tanpa_fifo) * (COALESCE((SELECT
      CAST(COALESCE(ps.harga_beli, 0) AS INTEGER) FROM data_produk_satuan ps
      WHERE ps.id_produk = x.id_produk AND ps.id_satuan = x.id_satuan LIMIT 1), 0)) AS INTEGER) END) >> 32), 0), COALESCE(SUM((CASE WHEN x.jumlah_tanpa_fifo = 0 THEN 0 ELSE CAST((x.jumlah_tanpa_fifo) * (COALESCE((SELECT
      CAST(COALESCE(ps.harga_beli, 0) AS INTEGER) FROM data_produk_satuan ps
      WHERE ps.id_produk = x.id_produk AND ps.id_satuan = x.id_satuan LIMIT 1), 0)) AS INTEGER) END) & 4294967295), 0)
      FROM penjualan_harian_harga x WHERE x.hari >= ?1 AND x.hari <= ?2 AND NOT (x.tepi = -1 AND x.hari = ?1) AND NOT (x.tepi = 1 AND x.hari = ?2)) u

-- report summary: voids, fifo
SELECT COALESCE(CAST(SUM(h.void_jumlah) AS INTEGER), 0), COALESCE(SUM((h.void_total) >> 32), 0), COALESCE(SUM((h.void_total) & 4294967295), 0) FROM penjualan_harian h WHERE h.hari >= ?1 AND h.hari <= ?2 AND NOT (h.tepi = -1 AND h.hari = ?1) AND NOT (h.tepi = 1 AND h.hari = ?2)

-- report recap by hari
SELECT substr(h.hari,1,10) AS k, COALESCE(CAST(SUM(h.jumlah_transaksi) AS INTEGER), 0), COALESCE(CAST(SUM(h.total_item) AS INTEGER), 0),
      COALESCE(SUM((h.total_harga) >> 32), 0), COALESCE(SUM((h.total_harga) & 4294967295), 0), COALESCE(SUM((h.diskon) >> 32), 0), COALESCE(SUM((h.diskon) & 4294967295), 0), COALESCE(SUM((h.potongan_point) >> 32), 0), COALESCE(SUM((h.potongan_point) & 4294967295), 0)
      FROM penjualan_harian h WHERE h.hari >= ?1 AND h.hari <= ?2 AND NOT (h.tepi = -1 AND h.hari = ?1) AND NOT (h.tepi = 1 AND h.hari = ?2)
      GROUP BY k HAVING COALESCE(CAST(SUM(h.jumlah_transaksi) AS INTEGER), 0) > 0 ORDER BY k

-- report recap by bulan
SELECT substr(h.hari,1,7) AS k, COALESCE(CAST(SUM(h.jumlah_transaksi) AS INTEGER), 0), COALESCE(CAST(SUM(h.total_item) AS INTEGER), 0),
      COALESCE(SUM((h.total_harga) >> 32), 0), COALESCE(SUM((h.total_harga) & 4294967295), 0), COALESCE(SUM((h.diskon) >> 32), 0), COALESCE(SUM((h.diskon) & 4294967295), 0), COALESCE(SUM((h.potongan_point) >> 32), 0), COALESCE(SUM((h.potongan_point) & 4294967295), 0)
      FROM penjualan_harian h WHERE h.hari >= ?1 AND h.hari <= ?2 AND NOT (h.tepi = -1 AND h.hari = ?1) AND NOT (h.tepi = 1 AND h.hari = ?2)
      GROUP BY k HAVING COALESCE(CAST(SUM(h.jumlah_transaksi) AS INTEGER), 0) > 0 ORDER BY k

