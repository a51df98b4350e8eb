// Owned by Velmora. The API's database connection (PostgreSQL): the settings come from api/.env
// and are rewritten by Velmora when the connection changes in the studio.
import 'dotenv/config';
import { Sequelize } from 'sequelize';

const env = process.env;

const sequelize = new Sequelize(env.DB_NAME || '', env.DB_USER || 'postgres', env.DB_PASSWORD || undefined, {
  host: env.DB_HOST || 'localhost',
  port: Number(env.DB_PORT) || 5432,
  dialect: 'postgres',
  // DB_LOG=true prints every SQL statement to the console.
  logging: env.DB_LOG === 'true' ? console.log : false,
  define: { timestamps: false },
  pool: { max: 10, min: 0, idle: 10000 },
});

export default sequelize;
